#include "services/escpos/cash_drawer.h"

#include "core/errors.h"
#include "data/drawer_log.h"
#include "services/escpos/thermal_printer.h"

namespace CashDrawer {

QCoro::Task<bool> afterSale(Sale sale)
{
    if (!ThermalPrinter::paidInCash(sale))
        co_return false;
    const ThermalPrinterSettings settings = co_await ThermalPrinterSettings::load();
    if (!settings.enabled || !settings.drawerOnCash)
        co_return false;
    co_await ThermalPrinter::openDrawer();
    co_return true;
}

bool mayOpen(const Company& company, const User& user)
{
    return user.active && user.companyId == company.id && (user.isAdmin() || company.permSellerOpenDrawer);
}

QCoro::Task<void> openWithoutSale(Company company, User user, QString branchId)
{
    if (!mayOpen(company, user))
        throw ArgumentError(QStringLiteral("No tiene permiso para abrir el cajón."));
    co_await ThermalPrinter::openDrawer();
    co_await DrawerLog::record(company.id, branchId, user.id, user.name);
}

} // namespace CashDrawer
