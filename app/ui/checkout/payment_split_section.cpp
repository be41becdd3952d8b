#include "ui/checkout/payment_split_section.h"

#include "ui/theme/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

PaymentSplitSection::PaymentSplitSection(QStringList methods, QString currencySymbol, QWidget* parent)
    : QWidget(parent), m_methods(std::move(methods)), m_symbol(std::move(currencySymbol))
{
    setObjectName(QStringLiteral("checkoutSplit"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_toggle = new QPushButton(Theme::icon(QStringLiteral("call_split"), Theme::seed, 18), QStringLiteral("Dividir pago"),
                               this);
    m_toggle->setObjectName(QStringLiteral("checkoutSplitToggle"));
    m_toggle->setCheckable(true);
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
    m_body->hide();

    connect(m_toggle, &QPushButton::toggled, this, &PaymentSplitSection::_setActive);
    connect(add, &QPushButton::clicked, this, [this]() {
        _addRow(m_methods.value(1, m_methods.value(0)), QString());
        emit changed();
    });
}

bool PaymentSplitSection::active() const
{
    return m_toggle->isChecked();
}

void PaymentSplitSection::_setActive(bool on)
{
    // Turned on: cash and Yape to fill in; off: the rows go.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (on) {
        _addRow(m_methods.value(0), QString());
        _addRow(m_methods.value(1, m_methods.value(0)), QString());
    }
    m_body->setVisible(on);
    emit changed();
}

void PaymentSplitSection::_addRow(const QString& method, const QString& amount)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("splitMethod"));
    combo->addItems(m_methods);
    combo->setCurrentText(method);
    auto* edit = new QLineEdit(amount, row);
    edit->setObjectName(QStringLiteral("splitAmount"));
    edit->setPlaceholderText(m_symbol + QStringLiteral(" 0.00"));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("splitRemove"));
    remove->setIcon(Theme::icon(QStringLiteral("close"), Theme::mutedText, 18));
    remove->setToolTip(QStringLiteral("Quitar pago"));
    h->addWidget(combo, 1);
    h->addWidget(edit, 1);
    h->addWidget(remove);
    m_rows->addWidget(row);
    connect(combo, &QComboBox::currentTextChanged, this, &PaymentSplitSection::changed);
    connect(edit, &QLineEdit::textChanged, this, &PaymentSplitSection::changed);
    connect(remove, &QToolButton::clicked, this, [this, row]() {
        m_rows->removeWidget(row);
        row->deleteLater();
        // The last row gone turns the split off.
        if (m_rows->count() == 0)
            m_toggle->setChecked(false);
        else
            emit changed();
    });
}

QList<Checkout::CheckoutState::PagoTecleado> PaymentSplitSection::payments() const
{
    QList<Checkout::CheckoutState::PagoTecleado> out;
    if (!active())
        return out;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (!row)
            continue;
        auto* combo = row->findChild<QComboBox*>(QStringLiteral("splitMethod"));
        auto* edit = row->findChild<QLineEdit*>(QStringLiteral("splitAmount"));
        if (combo && edit)
            out << Checkout::CheckoutState::PagoTecleado{combo->currentText(), edit->text()};
    }
    return out;
}

void PaymentSplitSection::show(const PaymentSplit& split)
{
    QString text;
    QColor colour = Theme::text;
    if (split.remaining > Cents()) {
        text = QStringLiteral("Falta ") + split.remaining.format(m_symbol);
        colour = Theme::error;
    } else if (split.problem) {
        text = *split.problem;
        colour = Theme::error;
    } else if (split.change > Cents()) {
        text = QStringLiteral("Vuelto ") + split.change.format(m_symbol) + QStringLiteral(" (del efectivo)");
    } else {
        text = QStringLiteral("Pagos completos");
    }
    m_remaining->setText(text);
    m_remaining->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 700; color: %1; }")
                                   .arg(colour.name()));
}
