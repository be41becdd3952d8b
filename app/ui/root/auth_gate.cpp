/*
 * Chooses which page fills the widget from the state of the session. Each change the auth holder
 * signals runs update(), which picks a page, and show() builds that page afresh and drops the
 * previous one, so a page keeps nothing across a switch.
 */
#include "ui/root/auth_gate.h"

#include "state/auth_provider.h"
#include "ui/auth/login_screen.h"
#include "ui/root/waiting_page.h"
#include "ui/shell/shell_screen.h"

#include <QStackedLayout>

AuthGate::AuthGate(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, InvoiceQueueProvider& queue,
                   FacturacionService& facturacion, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_cart(cart),
      m_sync(sync),
      m_queue(queue),
      m_facturacion(facturacion),
      m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("authGate"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(&m_auth, &AuthProvider::changed, this, &AuthGate::update);
    update();
}

void AuthGate::update()
{
    if (m_auth.loading())
        show(Page::Waiting);
    else if (!m_auth.company() || !m_auth.user())
        show(Page::Login);
    else
        show(Page::Shell);
}

void AuthGate::show(Page page)
{
    // m_page starts as Waiting, so without m_shown a first request for Waiting would count as done
    // and leave the gate blank.
    if (m_shown && page == m_page)
        return; // the page updates itself from the holder's notification
    m_shown = true;
    m_page = page;
    QWidget* next = nullptr;
    switch (page) {
    case Page::Waiting:
        next = new WaitingPage(this);
        break;
    case Page::Login:
        next = new LoginScreen(m_auth, m_sync, this);
        break;
    case Page::Shell:
        next = new ShellScreen(m_auth, m_cart, m_sync, m_queue, m_facturacion, this);
        break;
    }
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_current) {
        m_stack->removeWidget(m_current);
        // Deletion waits for the event loop, as code of the old page may still be on the call
        // stack.
        m_current->deleteLater();
    }
    m_current = next;
}
