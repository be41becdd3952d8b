// Completing an accepted checkout: recording the sale, emitting its
// electronic document and the after-sale dialog.

#include "ui/pos/pos_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/sale_completion.h"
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

// Takes an accepted checkout through its steps in order: record the sale, start the drawer,
// reload, send the document if it is electronic, then show the after-sale dialog. The state is
// taken by value because the coroutine runs on after the caller's copy may be gone.
QCoro::Task<void> PosScreen::completeSale(Checkout::CheckoutState state)
{
    QPointer<PosScreen> self(this);
    // The steps hold the holders and the invoicing service only, which
    // outlive the screen: the sale is recorded even when the screen goes
    // away meanwhile.
    SaleCompletion completion(m_auth, m_cart, m_sync, m_facturacion);
    try {
        // No recorded sale means there is nothing to reload, send or show, so the rest is skipped.
        std::optional<RecordedSale> recorded = co_await completion.record(std::move(state));
        if (!recorded)
            co_return;
        const QString companyId = recorded->company.id;
        // The drawer opens while the rest goes on; the sale is stored.
        fireAndForget(openDrawerAfterSale(recorded->sale));
        // Runs before the check on self, so the reload is also done for a screen that has closed.
        co_await completion.reload(companyId);
        if (!self)
            co_return;
        // The pointer is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        fireAndForget([](QPointer<PosScreen> s) -> QCoro::Task<void> {
            if (s)
                co_await s->loadProducts(QString());
        }(self));
        Checkout::Emission sent;
        if (recorded->checkout.electronic()) {
            // A copy is sent because afterSale() below still needs the recorded sale. For a
            // checkout that is not electronic, sent keeps its default value.
            RecordedSale sending = *recorded;
            sent = co_await sendWithProgress(completion, std::move(sending));
            if (!self)
                co_return;
        }
        AfterSale after = completion.afterSale(*recorded, sent);
        co_await afterSaleDialog(std::move(after));
    } catch (const std::exception& e) {
        if (self)
            error(QStringLiteral("No se pudo registrar la venta: ") + errorText(e));
    }
    if (self)
        focusScan();
}

// The completion is held by reference, so the caller must keep it alive and await this task, as
// completeSale() does.
QCoro::Task<Checkout::Emission> PosScreen::sendWithProgress(SaleCompletion& completion, RecordedSale recorded)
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
    // An equal minimum and maximum make a busy bar, as there is no progress to measure.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    layout->addWidget(bar);
    auto* text = new QLabel(QStringLiteral("Enviando comprobante a SUNAT..."), progress);
    layout->addWidget(text);
    progress->open();
    Checkout::Emission result;
    // The exception is held back so that the progress dialog closes on success and failure alike;
    // it is then thrown again for completeSale() to report.
    std::exception_ptr failure;
    try {
        result = co_await completion.sendDocument(std::move(recorded));
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog is a child of the screen and goes away with it, so both pointers are tested.
    if (self && progress) {
        progress->done(QDialog::Accepted);
        progress->deleteLater();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// Shows the result of the sale and waits until it is closed. A code scanned meanwhile is kept and
// submitted only after the dialog is gone.
QCoro::Task<void> PosScreen::afterSaleDialog(AfterSale after)
{
    QPointer<PosScreen> self(this);
    QPointer<AfterSaleDialog> dialog = new AfterSaleDialog(m_auth.database(), std::move(after.company), std::move(after.sale),
                                                           std::move(after.cpe), std::move(after.message),
                                                           after.queued, this);
    dialog->offerDirectPrintWith(&m_auth);
    // The next customer's scan closes the dialog and goes to the cart.
    auto scanned = std::make_shared<QString>();
    // The string is shared by this coroutine and the handler, so it stays valid for whichever
    // lasts longer. With the dialog as context, the connection ends with it.
    connect(dialog.data(), &AfterSaleDialog::scanned, dialog.data(), [scanned](const QString& code) { *scanned = code; });
    co_await openDialog(dialog.data());
    if (dialog)
        dialog->deleteLater();
    if (!self)
        co_return;
    focusScan();
    // An empty text means the dialog was closed without a scan.
    if (!scanned->isEmpty())
        co_await submitScan(*scanned);
}
