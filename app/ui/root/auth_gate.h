#pragma once

#include <QWidget>

class AuthProvider;
class CartProvider;
class FacturacionService;
class SyncProvider;
class InvoiceQueueProvider;
class QStackedLayout;

// Shows the waiting page while the session is being restored, then the
// login screen when nobody is signed in, else the shell.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    enum class Page { Waiting, Login, Shell };

    AuthGate(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, InvoiceQueueProvider& queue,
             FacturacionService& facturacion,
             QWidget* parent = nullptr);

    Page page() const { return m_page; }

private:
    void update();
    void show(Page page);

    AuthProvider& m_auth;
    CartProvider& m_cart;
    SyncProvider& m_sync;
    InvoiceQueueProvider& m_queue;
    FacturacionService& m_facturacion;
    QStackedLayout* m_stack;
    QWidget* m_current = nullptr;
    Page m_page = Page::Waiting;
    bool m_shown = false;
};
