/*
 * Offers to print directly on the printer just used and, on a yes, saves it in the company. The
 * widget and the session may be gone after a wait, so both are held in QPointers and tested before
 * their next use.
 */
#include "ui/printing/direct_print_prompt.h"

#include "core/errors.h"
#include "state/auth_provider.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<bool> offerDirectPrint(QWidget* parent, AuthProvider& auth, ReceiptPrint done)
{
    QPointer<QWidget> screen(parent);
    QPointer<AuthProvider> session(&auth);
    if (!auth.company() || !auth.user())
        co_return false;
    // Copied, because the session's company can change during the waits; its id is compared again
    // after the answer.
    const Company company = *auth.company();
    const bool administrator = auth.user()->isAdmin();
    const std::optional<QString> printer =
        co_await DirectPrintOffer::printerToOffer(auth.database(), company, administrator, std::move(done));
    if (!printer || !screen || !session)
        co_return false;
    // Asked once, whatever the answer.
    co_await DirectPrintOffer::markAsked(auth.database(), company.id);
    if (!screen || !session)
        co_return false;
    const bool yes =
        co_await confirmDialog(screen, DirectPrintOffer::title(), DirectPrintOffer::question(*printer),
                               DirectPrintOffer::acceptText(*printer), false, DirectPrintOffer::keepAskingText());
    if (!yes || !session || !session->company() || session->company()->id != company.id)
        co_return false;
    // Starts from the session's present company, not the earlier copy, so changes made while the
    // question was open are kept.
    Company edited = *session->company();
    edited.printerName = *printer;
    QString failure;
    try {
        co_await session->saveCompany(edited);
    } catch (const AppError& e) {
        failure = e.text();
    }
    // Without a screen no message can be shown, but the result still tells whether the save
    // succeeded.
    if (!screen)
        co_return failure.isEmpty();
    if (!failure.isEmpty()) {
        showSnack(screen, failure, true);
        co_return false;
    }
    showSnack(screen, QStringLiteral("Los comprobantes se imprimirán directamente en ") + *printer);
    co_return true;
}
