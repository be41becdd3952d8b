#pragma once

#include "services/escpos/thermal_printer_settings.h"
#include "services/escpos/ticket_text.h"

#include <QCoro/QCoroTask>

class AppDatabase;

// Printing on this computer's thermal printer. Every call returns within
// the transport's time limits (RawPrinter): a printer that is off, refuses
// or stops reading ends in a TransportError whose text says so; nothing
// here touches a sale, so a failed print never loses or blocks one.
//
// Any document printed on the thermal printer (the receipt, a return slip,
// the shift report) is handed over as its TicketText:
//
//     TicketText t;
//     t.heading("CIERRE DE CAJA").pair("Efectivo esperado:", "S/ 120.00");
//     co_await ThermalPrinter::print(t);
namespace ThermalPrinter {

// Whether receipts of this computer go to the thermal printer.
QCoro::Task<bool> inUse(AppDatabase& db);

// Prints the document with the stored settings; with a drawer pin, the
// drawer opens first. Throws a StateError when no thermal printer is set up.
QCoro::Task<void> print(AppDatabase& db, TicketText text, std::optional<DrawerPin> drawer = std::nullopt);
// The same with the given settings (the printer tab's test, before saving).
QCoro::Task<void> printWith(ThermalPrinterSettings settings, TicketText text,
                            std::optional<DrawerPin> drawer = std::nullopt);

// Sends only the drawer pulse on the stored pin. Throws a StateError when
// no thermal printer is set up.
QCoro::Task<void> openDrawer(AppDatabase& db);

} // namespace ThermalPrinter
