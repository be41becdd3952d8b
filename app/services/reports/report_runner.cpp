/*
 * Decides which reports a user may read, whose sales they count, and runs the chosen one through
 * ReportRepo. One permission rule serves both the list offered and the run itself, so the two
 * cannot disagree. A user who is not an administrator is tied to their own id both when the scope
 * is made and again just before the query.
 */
#include "services/reports/report_runner.h"

#include "core/errors.h"

// The full list is filtered through allowed and keeps its order, so a report added here is offered
// only to those the rule admits.
QList<ReportChoice> ReportRunner::choicesFor(const User& user)
{
    QList<ReportChoice> all = {
        {ReportKind::byDay, QStringLiteral("Ventas por día"), true},
        {ReportKind::byProduct, QStringLiteral("Ventas por producto"), true},
        {ReportKind::byCategory, QStringLiteral("Ventas por categoría"), true},
        {ReportKind::bySeller, QStringLiteral("Ventas por vendedor"), true},
        {ReportKind::byPaymentMethod, QStringLiteral("Ventas por método de pago"), true},
        {ReportKind::byDocumentType, QStringLiteral("Ventas por tipo de documento"), true},
        {ReportKind::taxes, QStringLiteral("Impuestos"), true},
        {ReportKind::stock, QStringLiteral("Valorización del stock"), false},
        {ReportKind::belowMinimum, QStringLiteral("Productos bajo el mínimo"), false},
        {ReportKind::kardex, QStringLiteral("Kardex de un producto"), false},
    };
    QList<ReportChoice> out;
    for (const ReportChoice& c : all) {
        if (allowed(user, c.kind))
            out << c;
    }
    return out;
}

bool ReportRunner::allowed(const User& user, ReportKind kind)
{
    if (user.isAdmin())
        return true;
    switch (kind) {
    case ReportKind::byDay:
    case ReportKind::byProduct:
    case ReportKind::byCategory:
    case ReportKind::byPaymentMethod:
    case ReportKind::byDocumentType:
        return true;
    // Refusal is the default: a new ReportKind is for administrators only until it is listed
    // above.
    default:
        return false;
    }
}

// An administrator's scope carries no user id and so is not narrowed to one seller.
ReportScope ReportRunner::scopeFor(const User& user, QString companyId, QString branchId, ReportPeriod period)
{
    ReportScope scope{std::move(companyId), std::move(branchId), period, std::nullopt};
    if (!user.isAdmin())
        scope.userId = user.id;
    return scope;
}

QCoro::Task<ReportTable> ReportRunner::run(AppDatabase& db, User user, ReportKind kind, ReportScope scope, QString productId)
{
    // Checked again here because the kind may not have come from choicesFor. The error reaches the
    // caller when the task is awaited.
    if (!allowed(user, kind))
        throw StateError(QStringLiteral("No tiene permiso para ver este reporte."));
    // Overwrites whatever user id the scope brought, and must come before the repo is built from
    // it. An administrator's scope is used as given.
    if (!user.isAdmin())
        scope.userId = user.id;
    const ReportRepo repo(db, scope);
    switch (kind) {
    case ReportKind::byDay:
        co_return co_await repo.salesByDay();
    case ReportKind::byProduct:
        co_return co_await repo.salesByProduct();
    case ReportKind::byCategory:
        co_return co_await repo.salesByCategory();
    case ReportKind::bySeller:
        co_return co_await repo.salesBySeller();
    case ReportKind::byPaymentMethod:
        co_return co_await repo.salesByPaymentMethod();
    case ReportKind::byDocumentType:
        co_return co_await repo.salesByDocumentType();
    case ReportKind::taxes:
        co_return co_await repo.taxesByDay();
    case ReportKind::stock:
        co_return co_await repo.stockValuation();
    case ReportKind::belowMinimum:
        co_return co_await repo.belowMinimum();
    case ReportKind::kardex:
        // Only this report uses productId; the others ignore it.
        if (productId.isEmpty())
            throw ArgumentError(QStringLiteral("Elija un producto para ver su Kardex."));
        co_return co_await repo.kardex(productId);
    }
    // No listed kind gets here; a value outside the enum gives an empty table.
    co_return ReportTable{};
}
