#include "ui/root/kalmora_root.h"

#include "services/invoicing/facturacion_service.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/invoice_queue_provider.h"
#include "services/sync/device_api.h"
#include "state/sync_provider.h"
#include "ui/root/auth_gate.h"
#include "ui/root/update_gate.h"

#include <QVBoxLayout>

namespace {
KalmoraRoot* theRoot = nullptr;
}

KalmoraRoot::KalmoraRoot(AppDatabase& db, QWidget* parent)
    : QWidget(parent),
      m_db(db),
      m_clienteFact(std::make_unique<FacturacionCliente>(m_db)),
      m_facturacion(std::make_unique<FacturacionService>(m_db, *m_clienteFact)),
      m_auth(new AuthProvider(m_db, this)),
      m_cart(new CartProvider(this)),
      m_sync(new SyncProvider(m_db, this)),
      m_queue(new InvoiceQueueProvider(*m_facturacion, this))
{
    theRoot = this;
    m_auth->followSync(*m_sync);
    // A series this computer takes is first claimed on the sync server,
    // which refuses one another computer of the company holds.
    m_auth->setSeriesClaim([&db = m_db](QString companyId, QString series) {
        return claimSeriesOnServer(db, std::move(companyId), std::move(series));
    });
    setObjectName(QStringLiteral("kalmoraRoot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screens = new UpdateGate(new AuthGate(*m_auth, *m_cart, *m_sync, *m_queue, *m_facturacion), this);
    layout->addWidget(m_screens);
}

KalmoraRoot::~KalmoraRoot()
{
    // The screens hold references to the state holders and the invoicing
    // service: they go first. The holders, made first, would otherwise be
    // the first children deleted; then the service (a member).
    delete m_screens;
    delete m_queue;
    delete m_sync;
    delete m_cart;
    delete m_auth;
    if (theRoot == this)
        theRoot = nullptr;
}

KalmoraRoot* KalmoraRoot::current()
{
    return theRoot;
}
