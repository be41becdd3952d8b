/*
 * Runs the till operations from start to finish as coroutines: ask in a dialog, call the CashTill,
 * then report the outcome in a snack. The parent widget, the till and the dialog can all be
 * destroyed during an await, so each is held in a QPointer and checked again before use. An
 * AppError is kept as text and shown once the parent is known to exist. Closing adds a second
 * confirmation and prints the report of the closed till.
 */
#include "ui/cash/cash_flows.h"

#include "core/errors.h"
#include "services/cash/cash_report_service.h"
#include "state/cash_till.h"
#include "ui/cash/cash_dialogs.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"

#include <QPointer>

namespace CashFlows {

QCoro::Task<bool> openTill(QWidget* parent, CashTill* till)
{
    QPointer<QWidget> self(parent);
    QPointer<CashTill> holder(till);
    auto* dialog = new CashOpenDialog(till->symbol(), parent);
    QPointer<CashOpenDialog> guard(dialog);
    const int result = co_await openDialog(dialog);
    // A cancelled dialog is released here. An accepted one has to live on until its amount and
    // count have been read below.
    if (guard && result != QDialog::Accepted)
        guard->deleteLater();
    if (!self || !holder || !guard || result != QDialog::Accepted)
        co_return false;
    const Cents amount = guard->amount();
    std::optional<CashCount> count = guard->count();
    guard->deleteLater();
    QString failure;
    try {
        co_await holder->open(amount, std::move(count));
    } catch (const AppError& e) {
        failure = e.text();
    }
    // The error text was carried out of the catch block so that this check comes before anything
    // is shown on the parent.
    if (!self)
        co_return false;
    if (!failure.isEmpty()) {
        showSnack(self, failure, true);
        co_return false;
    }
    // The till may have gone while it was being opened, so the symbol falls back to an empty
    // string.
    showSnack(self, QStringLiteral("Caja abierta con ") + amount.format(holder ? holder->symbol() : QString()));
    co_return true;
}

// The kind is taken by value because the coroutine still needs it after suspending, when a
// caller's string could be gone. It is also not moved into move(), since the final message reads
// it again.
QCoro::Task<bool> moveCash(QWidget* parent, CashTill* till, QString kind)
{
    QPointer<QWidget> self(parent);
    QPointer<CashTill> holder(till);
    auto* dialog = new CashMoveDialog(kind, till->symbol(), parent);
    QPointer<CashMoveDialog> guard(dialog);
    const int result = co_await openDialog(dialog);
    if (guard && result != QDialog::Accepted)
        guard->deleteLater();
    if (!self || !holder || !guard || result != QDialog::Accepted)
        co_return false;
    const Cents amount = guard->amount();
    QString reason = guard->reason();
    guard->deleteLater();
    QString failure;
    try {
        co_await holder->move(kind, amount, std::move(reason));
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return false;
    if (!failure.isEmpty()) {
        showSnack(self, failure, true);
        co_return false;
    }
    showSnack(self, (kind == QLatin1String("ingreso") ? QStringLiteral("Ingreso registrado: ")
                                                      : QStringLiteral("Retiro registrado: "))
                        + amount.format(holder ? holder->symbol() : QString()));
    co_return true;
}

// Returns what print() reports. If that is false without an AppError, the caller gets false and no
// message is shown here.
QCoro::Task<bool> printReport(QWidget* parent, CashTill* till, QString sessionId)
{
    QPointer<QWidget> self(parent);
    QPointer<CashTill> holder(till);
    AppDatabase& db = till->database();
    QString failure;
    bool printed = false;
    try {
        CashReport report = co_await holder->report(sessionId);
        printed = co_await CashReportService::print(db, std::move(report));
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return false;
    if (!failure.isEmpty())
        showSnack(self, failure, true);
    co_return printed;
}

// Prints the report of the session that is still open, without closing it. With no session there
// is no id to report on, so it stops with a message.
QCoro::Task<bool> printX(QWidget* parent, CashTill* till)
{
    if (!till->session()) {
        showSnack(parent, QStringLiteral("No hay una caja abierta."), true);
        co_return false;
    }
    co_return co_await printReport(parent, till, till->session()->id);
}

// The order matters: the summary is loaded before the dialog because the expected cash comes from
// it, and close() runs only after both the dialog and the confirmation are accepted.
QCoro::Task<bool> closeTill(QWidget* parent, CashTill* till)
{
    QPointer<QWidget> self(parent);
    QPointer<CashTill> holder(till);
    // Fetched before the first await, so printing at the end does not have to go through a till
    // that may be gone by then.
    AppDatabase& db = till->database();
    CashSummary summary;
    QString failure;
    try {
        summary = co_await holder->summary();
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self || !holder)
        co_return false;
    if (!failure.isEmpty()) {
        showSnack(self, failure, true);
        co_return false;
    }
    auto* dialog = new CashCloseDialog(summary, till->symbol(), parent);
    QPointer<CashCloseDialog> guard(dialog);
    const int result = co_await openDialog(dialog);
    if (guard && result != QDialog::Accepted)
        guard->deleteLater();
    if (!self || !holder || !guard || result != QDialog::Accepted)
        co_return false;
    // All three values are copied out before the dialog is released, because the confirmation, the
    // close and the final message use them later.
    const Cents counted = guard->counted();
    std::optional<CashCount> count = guard->count();
    const QString difference = guard->differenceText();
    guard->deleteLater();
    const bool sure = co_await confirmDialog(
        self, QStringLiteral("Cerrar caja"),
        QStringLiteral("Efectivo esperado %1, contado %2: %3. Una caja cerrada ya no se puede cambiar.")
            .arg(summary.expectedCash().format(holder->symbol()), counted.format(holder->symbol()), difference),
        QStringLiteral("Cerrar caja"));
    if (!self || !holder || !sure)
        co_return false;
    std::optional<CashReport> report;
    try {
        report = co_await holder->close(counted, std::move(count));
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return false;
    if (!failure.isEmpty()) {
        showSnack(self, failure, true);
        co_return false;
    }
    // The till is already closed at this point, so a printing error does not undo anything: the
    // result is still true, and the error text is added to the closing message, which is then
    // shown as an error.
    try {
        CashReport printed = *report;
        co_await CashReportService::print(db, std::move(printed));
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return true;
    showSnack(self, failure.isEmpty() ? QStringLiteral("Caja cerrada: ") + difference
                                      : QStringLiteral("Caja cerrada: ") + difference + QStringLiteral(". ") + failure,
              !failure.isEmpty());
    co_return true;
}

} // namespace CashFlows
