/*
 * Loads the stored settings, renders the ticket to bytes and sends them to the configured target.
 * Printing and opening the drawer both check the settings before anything is sent.
 */
#include "services/escpos/thermal_printer.h"

#include "core/errors.h"
#include "platform/raw_printer.h"
#include "services/escpos/escpos_ticket.h"

namespace {

void requireEnabled(const ThermalPrinterSettings& settings)
{
    if (!settings.enabled)
        throw StateError(QStringLiteral("No hay una impresora térmica ESC/POS configurada en este equipo."));
}

} // namespace

namespace ThermalPrinter {

// The preferences are read again on each call, so a saved change takes effect at once.
QCoro::Task<bool> inUse(AppDatabase& db)
{
    const ThermalPrinterSettings settings = co_await ThermalPrinterSettings::load(db);
    co_return settings.enabled;
}

// Does not look at the enabled flag, so a printer can be tried before it is switched on.
QCoro::Task<void> printWith(ThermalPrinterSettings settings, TicketText text, std::optional<DrawerPin> drawer)
{
    settings.check();
    const QByteArray bytes = EscPosTicket::render(text, settings.layout, drawer);
    co_await RawPrinter::send(settings.target, bytes);
}

// The ticket is taken by value to stay alive while the coroutine is suspended; db must outlive it.
QCoro::Task<void> print(AppDatabase& db, TicketText text, std::optional<DrawerPin> drawer)
{
    const ThermalPrinterSettings settings = co_await ThermalPrinterSettings::load(db);
    requireEnabled(settings);
    co_await printWith(settings, std::move(text), drawer);
}

QCoro::Task<void> openDrawer(AppDatabase& db)
{
    const ThermalPrinterSettings settings = co_await ThermalPrinterSettings::load(db);
    requireEnabled(settings);
    settings.check();
    const QByteArray bytes = EscPosTicket::drawerOnly(settings.drawerPin, settings.layout.codePage);
    co_await RawPrinter::send(settings.target, bytes);
}

} // namespace ThermalPrinter
