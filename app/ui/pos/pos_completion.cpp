// Completing an accepted checkout: recording the sale, emitting its
// electronic document and the after-sale dialog.

#include "ui/pos/pos_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/sale_repo.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/sync_provider.h"
#include "ui/checkout/after_sale_dialog.h"
#include "ui/checkout/blocking_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <memory>

QCoro::Task<void> PosScreen::completeSale(Checkout::CheckoutState state)
{
    QPointer<PosScreen> self(this);
    // The holders outlive the screen: the sale is recorded even when the
    // screen goes away meanwhile.
    AuthProvider& auth = m_auth;
    CartProvider& cart = m_cart;
    SyncProvider& sync = m_sync;
    if (!auth.company() || !auth.user() || !auth.branch())
        co_return;
    const Company company = *auth.company();
    const User user = *auth.user();
    const Branch branch = *auth.branch();
    try {
        const std::optional<Customer> customer =
            co_await Checkout::resolverCliente(company.id, state, cart.customer());
        const auto extras = state.extras();
        SaleRepo repo(company.id);
        Sale sale = co_await repo.createSale(branch, customer, cart.lines(), state.metodoPago,
                                             cart.wholesale() ? QStringLiteral("mayorista") : QStringLiteral("publico"),
                                             state.recibidoAlAceptar(), cart.discount(), company.taxRate,
                                             company.pricesIncludeTax, user);
        cart.clear();
        co_await auth.reloadCompany();
        if (!self)
            co_return;
        co_await sync.refreshPending(company.id);
        if (!self)
            co_return;
        fireAndForget([](QPointer<PosScreen> s) -> QCoro::Task<void> {
            if (s)
                co_await s->loadProducts(QString());
        }(self));
        Checkout::Emision emision;
        if (state.electronico()) {
            const Company current = auth.company().value_or(company);
            emision = co_await emitWithProgress(current, sale, state.kind, customer, extras);
            if (!self)
                co_return;
        }
        co_await afterSaleDialog(sale, emision.cpe, emision.mensaje, emision.encolada);
    } catch (const std::exception& e) {
        if (self)
            error(QStringLiteral("No se pudo registrar la venta: ") + errorText(e));
    }
    if (self)
        focusScan();
}

QCoro::Task<Checkout::Emision> PosScreen::emitWithProgress(Company company, Sale sale, QString kind,
                                                           std::optional<Customer> customer,
                                                           std::optional<nlohmann::ordered_json> extras)
{
    QPointer<PosScreen> self(this);
    QPointer<BlockingDialog> progress = new BlockingDialog(this);
    progress->setObjectName(QStringLiteral("emitProgressDialog"));
    progress->setWindowTitle(QStringLiteral("Enviando"));
    progress->setModal(true);
    auto* layout = new QVBoxLayout(progress);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    auto* bar = new QProgressBar(progress);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    layout->addWidget(bar);
    auto* text = new QLabel(QStringLiteral("Enviando comprobante a SUNAT..."), progress);
    layout->addWidget(text);
    progress->open();
    Checkout::Emision result;
    std::exception_ptr failure;
    try {
        result = co_await Checkout::emitirElectronico(m_facturacion, std::move(company), std::move(sale),
                                                      std::move(kind), std::move(customer), std::move(extras));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && progress) {
        progress->done(QDialog::Accepted);
        progress->deleteLater();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<void> PosScreen::afterSaleDialog(Sale sale, std::optional<CpeInfo> cpe, std::optional<QString> mensaje,
                                             bool encolada)
{
    QPointer<PosScreen> self(this);
    const Company company = m_auth.company().value_or(Company{});
    QPointer<AfterSaleDialog> dialog =
        new AfterSaleDialog(company, std::move(sale), std::move(cpe), std::move(mensaje), encolada, this);
    // The next customer's scan closes the dialog and goes to the cart.
    auto scanned = std::make_shared<QString>();
    connect(dialog.data(), &AfterSaleDialog::scanned, dialog.data(), [scanned](const QString& code) { *scanned = code; });
    co_await openDialog(dialog.data());
    if (dialog)
        dialog->deleteLater();
    if (!self)
        co_return;
    focusScan();
    if (!scanned->isEmpty())
        co_await submitScan(*scanned);
}
