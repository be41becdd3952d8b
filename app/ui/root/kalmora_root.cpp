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

KalmoraRoot::KalmoraRoot(QWidget* parent)
    : QWidget(parent),
      m_clienteFact(std::make_unique<FacturacionCliente>()),
      m_facturacion(std::make_unique<FacturacionService>(*m_clienteFact)),
      m_auth(new AuthProvider(this)),
      m_cart(new CartProvider(this)),
      m_sync(new SyncProvider(this)),
      m_queue(new InvoiceQueueProvider(*m_facturacion, this))
{
    theRoot = this;
    m_auth->followSync(*m_sync);
    // A series this computer takes is first claimed on the sync server,
    // which refuses one another computer of the company holds.
    m_auth->setSeriesClaim(&claimSeriesOnServer);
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
    // the first children deleted; the service is a member and goes next.
    delete m_screens;
    if (theRoot == this)
        theRoot = nullptr;
}

KalmoraRoot* KalmoraRoot::current()
{
    return theRoot;
}
