/*
 * Builds the payment window as one scrolling column of sections that share a single
 * CheckoutSession, with the button row fixed below it. Edits go from a section into the session,
 * whose changed() signal brings control to showState() here; that updates the confirm button and
 * then emits stateChanged(). Taking the payment ends in accept(), reached directly from confirm(),
 * through the preview in showPreview(), or by Enter in the amount field. These paths and
 * "Cancelar" all pass through done(), which closes the session first.
 */
#include "ui/checkout/checkout_dialog.h"

#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/checkout_session.h"
#include "ui/checkout/checkout_customer_section.h"
#include "ui/checkout/checkout_options_section.h"
#include "ui/checkout/checkout_payment_section.h"
#include "ui/checkout/checkout_received_section.h"
#include "ui/checkout/preview_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

CheckoutDialog::CheckoutDialog(AuthProvider& auth, CartProvider& cart, FacturacionService& facturacion, double total,
                               QWidget* parent)
    : QDialog(parent), m_cart(cart)
{
    setObjectName(QStringLiteral("checkoutDialog"));
    setWindowTitle(QStringLiteral("Cobrar venta"));
    setModal(true);
    // The dialog owns the session as its Qt child, while the sections below keep plain references
    // to it. When auth has no company, a default-built Company is passed instead.
    m_session = new CheckoutSession(auth.company().value_or(Company{}), cart.customer(), facturacion, total, this);
    const int width = dialogWidth(parent, 380);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 12);
    outer->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Cobrar venta"), this);
    Theme::setClass(heading, QStringLiteral("title"));
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(width);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    col->addWidget(new CheckoutPaymentSection(*m_session, content));
    auto* customer = new CheckoutCustomerSection(*m_session, content);
    customer->addOptions(new CheckoutOptionsSection(*m_session, customer));
    col->addWidget(customer);
    m_received = new CheckoutReceivedSection(*m_session, content);
    col->addWidget(m_received);
    col->addStretch(1);

    // Actions.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("checkoutCancel"));
    Theme::setClass(cancel, QStringLiteral("text"));
    // Off here and on the confirm button, so Enter in a line edit presses neither; otherwise Enter
    // in the amount could click a button as well as send enterPressed.
    cancel->setAutoDefault(false);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("checkoutConfirm"));
    Theme::setClass(m_confirm, QStringLiteral("primary"));
    m_confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    outer->addLayout(buttons);

    // The outer margins use 20 + 20 of the 48 extra pixels; the other 8 make the scroll area wider
    // than its fixed-width content, which cannot scroll sideways. The height is held between 420
    // and 680: a parent window 600 high gives 584.
    setFixedWidth(width + 48);
    // As tall as the window allows (fitToScreen keeps it on the screen): at
    // 1024 x 600 the amount received, its chips and the change all show.
    resize(width + 48, std::min(680, std::max(420, parent ? parent->window()->height() - 16 : 680)));

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &CheckoutDialog::confirm);
    connect(m_received, &CheckoutReceivedSection::enterPressed, this, &CheckoutDialog::enterInReceived);
    // Connected after the sections are built: those that hooked changed() in their constructors
    // redraw first, so stateChanged() goes out after them.
    connect(m_session, &CheckoutSession::changed, this, &CheckoutDialog::showState);
    // Gives the confirm button its first text and icon, and the sections their first visibility,
    // which their constructors leave unset.
    emit m_session->changed();
}

const Checkout::CheckoutState& CheckoutDialog::state() const
{
    return m_session->state();
}

bool CheckoutDialog::isOpen() const
{
    return m_session->isOpen();
}

bool CheckoutDialog::confirmEnabled() const
{
    return m_session->canConfirm();
}

void CheckoutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_received->focusReceived();
}

void CheckoutDialog::done(int result)
{
    // Closed before the base class hides the dialog and emits its result signals, so handlers of
    // those run after the session was closed.
    m_session->close();
    QDialog::done(result);
}

void CheckoutDialog::showState()
{
    setProperty("lookupBusy", state().lookingUp);
    if (state().electronic()) {
        m_confirm->setText(QStringLiteral("Vista previa"));
        m_confirm->setIcon(Theme::icon(QStringLiteral("visibility"), Qt::white, 18));
    } else {
        m_confirm->setText(QStringLiteral("Confirmar"));
        m_confirm->setIcon(Theme::icon(QStringLiteral("check"), Qt::white, 18));
    }
    m_confirm->setEnabled(confirmEnabled());
    emit stateChanged();
}

void CheckoutDialog::confirm()
{
    if (!confirmEnabled())
        return;
    if (!state().electronic()) {
        accept();
        return;
    }
    fireAndForget(showPreview());
}

QCoro::Task<void> CheckoutDialog::showPreview()
{
    // The dialog may be destroyed while the coroutine waits, and the preview, its child, with it;
    // both are therefore held by guarded pointers. The company reference is used only before the
    // wait.
    QPointer<CheckoutDialog> self(this);
    const Company& company = m_session->company();
    QPointer<PreviewDialog> preview =
        new PreviewDialog(company, state(), m_cart.lines(), m_cart.total(),
                          m_cart.amounts(company.taxRate, company.pricesIncludeTax).discount.toDouble(), this);
    const int result = co_await openDialog(preview.data());
    if (preview)
        preview->deleteLater();
    // The pointer is tested first because isOpen() reads a member of the dialog. Past this point,
    // a rejected preview simply leaves the checkout open for more edits.
    if (!self || !isOpen())
        co_return;
    if (result == QDialog::Accepted && isVisible())
        accept();
}

void CheckoutDialog::enterInReceived()
{
    // Enter takes the payment at once, without the preview; the customer
    // data and the verification must still allow the document.
    if (confirmEnabled())
        accept();
}
