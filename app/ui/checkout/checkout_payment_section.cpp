/*
 * Shows the total and lets the user choose how to pay and which document to issue, writing both
 * choices into the shared session. The two lists are filled before their signals are connected, so
 * their initial selections are not sent to the session. From the session back, only the split
 * state is followed.
 */
#include "ui/checkout/checkout_payment_section.h"
#include "ui/checkout/payment_split_section.h"

#include "core/money.h"
#include "state/checkout_session.h"
#include "ui/checkout/checkout_look.h"

#include <QComboBox>
#include <QFrame>
#include <QVBoxLayout>

CheckoutPaymentSection::CheckoutPaymentSection(CheckoutSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    // The total.
    auto* totalBox = new QFrame(this);
    totalBox->setObjectName(QStringLiteral("checkoutTotalBox"));
    Theme::setClass(totalBox, QStringLiteral("tint"));
    auto* tb = new QVBoxLayout(totalBox);
    tb->setContentsMargins(14, 10, 14, 10);
    auto* tl = new QLabel(QStringLiteral("Total a cobrar"), totalBox);
    Theme::setTextRole(tl, Theme::TextRole::caption);
    tb->addWidget(tl);
    // Written once: changed() does not refresh this label, so it shows the total the session had
    // at construction.
    auto* tv = new QLabel(Money::format(m_session.state().total, m_session.currencySymbol()), totalBox);
    tv->setObjectName(QStringLiteral("checkoutTotal"));
    Theme::setClass(tv, QStringLiteral("bigTotal"));
    tb->addWidget(tv);
    col->addWidget(totalBox);

    // Payment method and document kind.
    col->addWidget(CheckoutLook::fieldLabel(QStringLiteral("Método de pago"), this));
    m_payment = new QComboBox(this);
    m_payment->setObjectName(QStringLiteral("checkoutPayment"));
    m_payment->addItems(Checkout::paymentMethods());
    col->addWidget(m_payment);
    // Directly below the method list, so when a split hides that list the rows remain under the
    // same "Método de pago" label.
    col->addWidget(new PaymentSplitSection(m_session, this));
    col->addWidget(CheckoutLook::fieldLabel(QStringLiteral("Comprobante"), this));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("checkoutKind"));
    for (const auto& k : Checkout::documentKinds())
        m_kind->addItem(k.name, k.code);
    col->addWidget(m_kind);

    // The method is identified by its displayed text, so renaming an entry changes the value the
    // session receives.
    connect(m_payment, &QComboBox::currentTextChanged, this,
            [this](const QString& method) { m_session.setPaymentMethod(method); });
    // A split takes its methods row by row.
    connect(&m_session, &CheckoutSession::changed, this,
            [this]() { m_payment->setVisible(!m_session.state().split()); });
    // Unlike the method, the kind is passed as the code kept in the item data, so its name can
    // change freely.
    connect(m_kind, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_session.setKind(m_kind->itemData(index).toString()); });
}
