#pragma once

#include <QWidget>
#include <memory>

class AppDatabase;
class AuthProvider;
class CartProvider;
class FacturacionCliente;
class FacturacionService;
class SyncProvider;
class InvoiceQueueProvider;
class UpdateGate;

// The root of the screen tree: it owns the one AuthProvider, CartProvider,
// SyncProvider and InvoiceQueueProvider of the run, and the FacturacionService
// (with its client) the screens and the queue send through, all over the
// run's database it is given (which outlives it), and shows the update gate
// around the auth gate.
// Screens reach the holders through their constructors, or through
// KalmoraRoot::current() in event handlers. The screens are torn down before
// the holders, and the holders before the services.
class KalmoraRoot : public QWidget {
    Q_OBJECT
public:
    // Over an open database that outlives the root.
    explicit KalmoraRoot(AppDatabase& db, QWidget* parent = nullptr);
    ~KalmoraRoot() override;

    static KalmoraRoot* current();

    AppDatabase& database() const { return m_db; }
    AuthProvider& auth() const { return *m_auth; }
    CartProvider& cart() const { return *m_cart; }
    SyncProvider& sync() const { return *m_sync; }
    InvoiceQueueProvider& invoiceQueue() const { return *m_queue; }
    FacturacionService& facturacion() const { return *m_facturacion; }

private:
    AppDatabase& m_db;
    std::unique_ptr<FacturacionCliente> m_clienteFact;
    std::unique_ptr<FacturacionService> m_facturacion;
    AuthProvider* m_auth;
    CartProvider* m_cart;
    SyncProvider* m_sync;
    InvoiceQueueProvider* m_queue;
    UpdateGate* m_screens;
};
