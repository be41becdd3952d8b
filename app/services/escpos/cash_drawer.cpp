/*
 * Decides when the cash drawer opens and leaves the pulse itself to ThermalPrinter. After a sale
 * or a refund, cash must have moved and both enabled and drawerOnCash must be set; otherwise the
 * answer is false and no pulse is asked for. Opening without a sale checks the user's right
 * instead of those two settings, and logs the opening afterwards.
 */
#include "services/escpos/cash_drawer.h"

#include "core/errors.h"
#include "data/drawer_log.h"
#include "data/sale_repo.h"
#include "services/escpos/thermal_printer.h"

namespace CashDrawer {

bool takesCash(const QList<PaymentSplit::Applied>& payments)
{
    // A cash entry with nothing tendered does not count.
    for (const PaymentSplit::Applied& p : payments)
        if (p.method == PaymentSplit::cashMethod && p.tendered > Cents())
            return true;
    return false;
}

QCoro::Task<bool> afterSale(AppDatabase& db, Sale sale)
{
    const ThermalPrinterSettings settings = co_await ThermalPrinterSettings::load(db);
    if (!settings.enabled || !settings.drawerOnCash)
        co_return false;
    // The sale's payments as stored: its method column alone says
    // "Efectivo" for a sale all on the customer's account, and names only
    // the largest part of a split.
    const SaleRepo sales(db, sale.companyId);
    const QList<PaymentSplit::Applied> payments = co_await sales.paymentsOf(sale);
    if (!takesCash(payments))
        co_return false;
    co_await ThermalPrinter::openDrawer(db);
    co_return true;
}

QCoro::Task<bool> afterRefund(AppDatabase& db, SaleReturn saleReturn)
{
    // Tested before the settings are loaded, so a refund without cash needs no database read.
    if (saleReturn.refundMethod != PaymentSplit::cashMethod || Cents::orZero(saleReturn.total) <= Cents())
        co_return false;
    const ThermalPrinterSettings settings = co_await ThermalPrinterSettings::load(db);
    if (!settings.enabled || !settings.drawerOnCash)
        co_return false;
    co_await ThermalPrinter::openDrawer(db);
    co_return true;
}

bool mayOpen(const Company& company, const User& user)
{
    // Being active and of the same company is required of administrators too.
    return user.active && user.companyId == company.id && (user.isAdmin() || company.permSellerOpenDrawer);
}

QCoro::Task<void> openWithoutSale(AppDatabase& db, Company company, User user, QString branchId)
{
    if (!mayOpen(company, user))
        throw ArgumentError(QStringLiteral("No tiene permiso para abrir el cajón."));
    co_await ThermalPrinter::openDrawer(db);
    co_await DrawerLog::record(db, company.id, branchId, user.id, user.name);
}

} // namespace CashDrawer
