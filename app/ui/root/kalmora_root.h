#pragma once

#include <QWidget>
#include <memory>

class AuthProvider;
class CartProvider;
class FacturacionCliente;
class FacturacionService;
class SyncProvider;
class UpdateGate;

// The root of the screen tree: it owns the one AuthProvider, CartProvider,
// SyncProvider and FacturacionService (with its client) of the run and shows
// the update gate around the auth gate.
// Screens reach the holders through their constructors, or through
// KalmoraRoot::current() in event handlers. The screens are torn down before
// the holders.
class KalmoraRoot : public QWidget {
    Q_OBJECT
public:
    explicit KalmoraRoot(QWidget* parent = nullptr);
    ~KalmoraRoot() override;

    static KalmoraRoot* current();

    AuthProvider& auth() const { return *m_auth; }
    CartProvider& cart() const { return *m_cart; }
    SyncProvider& sync() const { return *m_sync; }
    FacturacionService& facturacion() const { return *m_facturacion; }

private:
    std::unique_ptr<FacturacionCliente> m_clienteFact;
    std::unique_ptr<FacturacionService> m_facturacion;
    AuthProvider* m_auth;
    CartProvider* m_cart;
    SyncProvider* m_sync;
    UpdateGate* m_screens;
};
