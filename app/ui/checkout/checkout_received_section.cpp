/*
 * Takes the amount handed over and shows the change or what is still missing. Typing and the
 * quick-cash chips share one path: both change the text of m_received, which calls setReceived()
 * on the session, and the session's changed() then leads to showState(). The change label stays
 * empty until that signal first arrives. Enter is only forwarded as enterPressed; the owner
 * decides whether the payment is taken.
 */
#include "ui/checkout/checkout_received_section.h"

#include "core/money.h"
#include "state/checkout_session.h"
#include "ui/checkout/checkout_look.h"
#include "ui/theme/theme.h"
#include "ui/widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// An upper limit: mid() returns fewer amounts when the list is shorter, and then fewer chips are
// made.
constexpr int kQuickCashChips = 4;
}

CheckoutReceivedSection::CheckoutReceivedSection(CheckoutSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    const QString sym = m_session.currencySymbol();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_amountBox = new QWidget(this);
    auto* amountCol = new QVBoxLayout(m_amountBox);
    amountCol->setContentsMargins(0, 0, 0, 0);
    amountCol->setSpacing(8);
    col->addWidget(m_amountBox);
    amountCol->addWidget(
        CheckoutLook::fieldLabel(QStringLiteral("Monto recibido (") + sym + QStringLiteral(")"), m_amountBox));
    m_received = CheckoutLook::lineEdit(QStringLiteral("checkoutReceived"), m_amountBox);
    m_received->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Set before textChanged is connected, so the starting amount is not sent back to the session.
    m_received->setText(m_session.state().payment().received);
    m_received->setToolTip(QStringLiteral("Enter cobra"));
    Theme::setClass(m_received, QStringLiteral("amountInput"));
    amountCol->addWidget(m_received);
    // Quick cash: the exact amount and the next three notes above the total
    // (one row, so the change stays in sight), each chip as wide as its
    // amount, wrapping onto a second row when the amounts are long.
    auto* quickBox = new QWidget(m_amountBox);
    quickBox->setObjectName(QStringLiteral("checkoutQuickCash"));
    auto* quick = new FlowLayout(quickBox, 6);
    const QList<Cents> amounts =
        Checkout::quickCashAmounts(Cents::orZero(m_session.state().total)).mid(0, kQuickCashChips);
    for (int i = 0; i < amounts.size(); ++i) {
        const Cents amount = amounts[i];
        auto* b = new QPushButton(i == 0 ? QStringLiteral("Exacto") : amount.format(sym), quickBox);
        b->setObjectName(QStringLiteral("checkoutQuick_%1").arg(i));
        b->setToolTip(i == 0 ? amount.format(sym) : QStringLiteral("Recibido: ") + amount.format(sym));
        b->setAutoDefault(false);
        // Clicking a chip does not pull the focus out of the amount field, and Tab skips the
        // chips.
        b->setFocusPolicy(Qt::NoFocus);
        Theme::setClass(b, QStringLiteral("chip"));
        // The amount is captured by value because the loop variable is gone by the time of the
        // click. A chip only fills the field and leaves the cursor there, so Enter can follow at
        // once.
        connect(b, &QPushButton::clicked, this, [this, amount]() {
            m_received->setText(amount.inputText());
            m_received->setFocus();
        });
        quick->addWidget(b);
    }
    amountCol->addWidget(quickBox);
    // Placed in the outer column, not in m_amountBox, so this row still shows its message when the
    // amount and chips are hidden.
    auto* changeRow = new QHBoxLayout();
    changeRow->addWidget(CheckoutLook::fieldLabel(QStringLiteral("Vuelto"), this), 1);
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("checkoutChange"));
    changeRow->addWidget(m_change);
    col->addLayout(changeRow);

    connect(m_received, &QLineEdit::textChanged, this, [this](const QString& t) { m_session.setReceived(t); });
    connect(m_received, &QLineEdit::returnPressed, this, &CheckoutReceivedSection::enterPressed);
    connect(&m_session, &CheckoutSession::changed, this, &CheckoutReceivedSection::showState);
}

void CheckoutReceivedSection::focusReceived()
{
    // Selecting the text lets the first key typed replace the prefilled amount.
    m_received->setFocus();
    m_received->selectAll();
}

// The order of the cases matters: credit returns first, since no money is compared there, then a
// split that falls short, then the plain comparison. A split that is covered falls through to the
// change display. Each case sets the text role again because one label serves them all and would
// otherwise keep the previous colour.
void CheckoutReceivedSection::showState()
{
    const Checkout::CheckoutState& s = m_session.state();
    const QString sym = m_session.currencySymbol();
    m_amountBox->setVisible(!s.split() && !s.onCredit());
    if (s.onCredit()) {
        // Nothing is handed over: the total goes on the customer's account.
        const bool can = s.registeredCustomer;
        m_change->setText(can ? QStringLiteral("A cuenta del cliente")
                              : QStringLiteral("Elija un cliente registrado en la venta"));
        Theme::setTextRole(m_change, can ? Theme::TextRole::strong : Theme::TextRole::figureFailed);
        return;
    }
    // For a split the shortfall comes from splitOf(), not from the amount field, which is hidden
    // then.
    if (s.split() && !s.change()) {
        m_change->setText(QStringLiteral("Falta ") + s.splitOf(sym).remaining.format(sym));
        Theme::setTextRole(m_change, Theme::TextRole::figureFailed);
        return;
    }
    // change() holds no value while the payment is short; a value of zero still counts as paid and
    // is shown as change. With a total of 50.00 and 30.00 received, the other branch shows 20.00
    // as missing.
    if (const auto v = s.change()) {
        m_change->setText(Money::format(*v, sym));
        Theme::setTextRole(m_change, Theme::TextRole::figureOk);
    } else {
        // Short: how much is missing (an amount that is no number counts as 0).
        const Cents missing = Cents::orZero(s.total) - s.receivedCents();
        m_change->setText(QStringLiteral("Falta ") + missing.format(sym));
        Theme::setTextRole(m_change, Theme::TextRole::figureFailed);
    }
}
