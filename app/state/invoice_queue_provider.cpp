/*
 * Sends a company's waiting invoices through FacturacionService, on demand with sendNow() or from
 * a repeating timer that configureAuto() starts and dispose() ends.
 */
#include "state/invoice_queue_provider.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "services/invoicing/facturacion_service.h"

InvoiceQueueProvider::InvoiceQueueProvider(FacturacionService& facturacion, QObject* parent)
    : QObject(parent), m_facturacion(facturacion)
{
}

InvoiceQueueProvider::~InvoiceQueueProvider() = default;

void InvoiceQueueProvider::configureAuto(const Company& company)
{
    // Drops the earlier timer, so two companies never tick at once.
    dispose();
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("invoiceQueueTimer"));
    timer->setInterval(m_autoInterval);
    connect(timer, &QTimer::timeout, this, [this, company]() {
        // The pointer and company are parameters, not captures: parameters live in the coroutine
        // frame, while captures would die with the lambda when this slot returns.
        auto run = [](QPointer<InvoiceQueueProvider> self, Company c) -> QCoro::Task<void> {
            if (self)
                co_await self->sendNow(std::move(c));
        };
        fireAndForget(run(QPointer<InvoiceQueueProvider>(this), company));
    });
    timer->start();
    m_timer = timer;
}

void InvoiceQueueProvider::dispose()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer.data();
    }
    m_timer = nullptr;
}

QCoro::Task<int> InvoiceQueueProvider::sendNow(Company company)
{
    try {
        co_return co_await m_facturacion.procesarCola(std::move(company));
    } catch (const AppError&) {
        // The next attempt comes with the next tick.
    }
    co_return 0;
}
