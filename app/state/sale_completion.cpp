/*
 * Turns an accepted checkout into a stored sale and, for an electronic kind, a sent document, in
 * steps the caller awaits one by one. record() yields the RecordedSale that sendDocument() and
 * afterSale() work from. Both of these ask m_auth for the company again, so reload() has to come
 * first for them to see its new counters.
 */
#include "state/sale_completion.h"

#include "data/sale_repo.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/sync_provider.h"

SaleCompletion::SaleCompletion(AuthProvider& auth, CartProvider& cart, SyncProvider& sync,
                               FacturacionService& facturacion)
    : m_auth(auth), m_cart(cart), m_sync(sync), m_facturacion(facturacion)
{
}

QCoro::Task<std::optional<RecordedSale>> SaleCompletion::record(Checkout::CheckoutState checkout)
{
    if (!m_auth.company() || !m_auth.user() || !m_auth.branch())
        co_return std::nullopt;
    // Copies, because the coroutine suspends below and the signed-in company, user or branch may
    // change before it resumes; the sale is stored under one consistent set.
    const Company company = *m_auth.company();
    const User user = *m_auth.user();
    const Branch branch = *m_auth.branch();
    const std::optional<Customer> cartCustomer = m_cart.customer();
    const std::optional<Customer> customer = co_await Checkout::resolveCustomer(m_auth.database(), company.id, checkout, cartCustomer);
    SaleRepo repo(m_auth.database(), company.id);
    Sale sale = co_await repo.createSale(branch, customer, m_cart.lines(), checkout.paymentMethod(),
                                         m_cart.wholesale() ? QStringLiteral("mayorista") : QStringLiteral("publico"),
                                         checkout.receivedOnAccept(), m_cart.discount(), company.taxRate,
                                         company.pricesIncludeTax, user, checkout.salePayments());
    // Reached only once createSale() has returned: an exception leaves the coroutine before this
    // line, so the cart keeps its lines.
    m_cart.clear();
    RecordedSale recorded;
    recorded.company = company;
    recorded.sale = std::move(sale);
    recorded.customer = customer;
    recorded.checkout = std::move(checkout);
    co_return recorded;
}

QCoro::Task<void> SaleCompletion::reload(QString companyId)
{
    // An error here ends the step before the pending count is refreshed.
    co_await m_auth.reloadCompany();
    co_await m_sync.refreshPending(std::move(companyId));
}

QCoro::Task<Checkout::Emission> SaleCompletion::sendDocument(RecordedSale recorded)
{
    if (!recorded.checkout.electronic())
        co_return Checkout::Emission{};
    // The company as it is now: the reload brought its new counters.
    Company current = m_auth.company().value_or(recorded.company);
    std::optional<nlohmann::ordered_json> extras = recorded.checkout.extras();
    QString kind = recorded.checkout.kind;
    co_return co_await Checkout::sendElectronic(m_facturacion, std::move(current), std::move(recorded.sale), std::move(kind),
                                                   std::move(recorded.customer), std::move(extras));
}

AfterSale SaleCompletion::afterSale(const RecordedSale& recorded, const Checkout::Emission& sent) const
{
    // With no company signed in any more, the dialog gets an empty one, not the recorded one.
    return AfterSale{m_auth.company().value_or(Company{}), recorded.sale, sent.cpe, sent.message, sent.queued};
}
