/*
 * Lets the cashier spread one sale over several payments and reports them to the checkout session.
 * The toggle fills or empties the list of rows, and each edit, added row or removed row ends in
 * _push(), which rebuilds the whole payment list from the widgets and hands it to the session.
 * Nothing is calculated here: _showState() runs on the session's changed signal, reads the split
 * back from its state and words the result. The rows themselves are the only record of what was
 * typed, so switching the split off discards it.
 */
#include "ui/checkout/payment_split_section.h"

#include "state/checkout_session.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

PaymentSplitSection::PaymentSplitSection(CheckoutSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("checkoutSplit"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_toggle = new QPushButton(Theme::icon(QStringLiteral("call_split"), Theme::seed, 18), QStringLiteral("Dividir pago"),
                               this);
    m_toggle->setObjectName(QStringLiteral("checkoutSplitToggle"));
    m_toggle->setCheckable(true);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in an amount
    // field could then press it.
    m_toggle->setAutoDefault(false);
    Theme::setClass(m_toggle, QStringLiteral("text"));
    col->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    auto* rows = new QWidget(m_body);
    rows->setObjectName(QStringLiteral("checkoutSplitRows"));
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    body->addWidget(rows);
    auto* add = new QPushButton(Theme::icon(QStringLiteral("add"), Theme::seed, 18), QStringLiteral("Agregar pago"),
                                m_body);
    add->setObjectName(QStringLiteral("splitAdd"));
    add->setAutoDefault(false);
    Theme::setClass(add, QStringLiteral("text"));
    body->addWidget(add, 0, Qt::AlignLeft);
    m_remaining = new QLabel(m_body);
    m_remaining->setObjectName(QStringLiteral("checkoutRemaining"));
    m_remaining->setWordWrap(true);
    body->addWidget(m_remaining);
    col->addWidget(m_body);
    // Hidden to match the toggle, which starts unchecked; from here on _setActive() keeps the two
    // in step.
    m_body->hide();

    connect(m_toggle, &QPushButton::toggled, this, &PaymentSplitSection::_setActive);
    connect(add, &QPushButton::clicked, this, [this]() {
        _addRow(QStringLiteral("Yape"));
        _push();
    });
    connect(&m_session, &CheckoutSession::changed, this, &PaymentSplitSection::_showState);
}

bool PaymentSplitSection::active() const
{
    return m_toggle->isChecked();
}

void PaymentSplitSection::_setActive(bool on)
{
    // Turned on: cash and Yape to fill in; off: one method again.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here. When the removal of the last row leads here, that row has already left the layout
        // and the loop does not touch it.
        delete item->widget();
        delete item;
    }
    if (on) {
        _addRow(QStringLiteral("Efectivo"));
        _addRow(QStringLiteral("Yape"));
    }
    m_body->setVisible(on);
    // With the toggle off this sends an empty list, which takes the earlier split out of the
    // session.
    _push();
}

void PaymentSplitSection::_addRow(const QString& method)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("splitMethod"));
    combo->addItems(Checkout::paymentMethods());
    combo->setCurrentText(method);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(QStringLiteral("splitAmount"));
    edit->setPlaceholderText(m_session.currencySymbol() + QStringLiteral(" 0.00"));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("splitRemove"));
    remove->setIcon(Theme::icon(QStringLiteral("close"), Theme::mutedText, 18));
    remove->setToolTip(QStringLiteral("Quitar pago"));
    h->addWidget(combo, 1);
    h->addWidget(edit, 1);
    h->addWidget(remove);
    m_rows->addWidget(row);
    // Connected only after the method is set, so building a row pushes nothing; whoever calls
    // _addRow() pushes once when its rows are complete.
    connect(combo, &QComboBox::currentTextChanged, this, &PaymentSplitSection::_push);
    connect(edit, &QLineEdit::textChanged, this, &PaymentSplitSection::_push);
    // The row leaves the layout first, so that neither the count nor _push() sees it. It is
    // deleted later because its own button is still emitting the click. Unchecking the toggle runs
    // _setActive(), which pushes, so that branch needs no push of its own.
    connect(remove, &QToolButton::clicked, this, [this, row]() {
        m_rows->removeWidget(row);
        row->hide();
        row->deleteLater();
        // The last row gone turns the split off.
        if (m_rows->count() == 0)
            m_toggle->setChecked(false);
        else
            _push();
    });
}

void PaymentSplitSection::_push()
{
    // Rows go out in screen order with the amount as raw text. A single row of Yape with 20.00
    // leaves as two payments: Yape 20.00 and Yape with an empty amount.
    QList<Checkout::Payment> payments;
    if (active()) {
        for (int i = 0; i < m_rows->count(); ++i) {
            QWidget* row = m_rows->itemAt(i)->widget();
            auto* combo = row ? row->findChild<QComboBox*>(QStringLiteral("splitMethod")) : nullptr;
            auto* edit = row ? row->findChild<QLineEdit*>(QStringLiteral("splitAmount")) : nullptr;
            if (combo && edit)
                payments << Checkout::Payment{combo->currentText(), edit->text()};
        }
        // One row left is still a split: its amount must cover the total.
        if (payments.size() == 1)
            payments << Checkout::Payment{payments.first().method, QString()};
    }
    m_session.setPayments(std::move(payments));
}

void PaymentSplitSection::_showState()
{
    const Checkout::CheckoutState& s = m_session.state();
    if (!s.split())
        return;
    const QString sym = m_session.currencySymbol();
    const PaymentSplit paid = s.splitOf(sym);
    QString text;
    bool problem = false;
    // The order of the tests decides what is shown: a missing amount hides any other problem, and
    // change is mentioned only when neither is present.
    if (paid.remaining > Cents()) {
        text = QStringLiteral("Falta ") + paid.remaining.format(sym);
        problem = true;
    } else if (paid.problem) {
        text = *paid.problem;
        problem = true;
    } else if (paid.change > Cents()) {
        text = QStringLiteral("Vuelto ") + paid.change.format(sym) + QStringLiteral(" (del efectivo)");
    } else {
        text = QStringLiteral("Pagos completos");
    }
    m_remaining->setText(text);
    Theme::setTextRole(m_remaining, problem ? Theme::TextRole::strongError : Theme::TextRole::strong);
}
