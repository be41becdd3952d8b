#pragma once

#include "platform/raw_printer.h"
#include "services/escpos/escpos_ticket.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

class AppDatabase;

// This computer's thermal printer (kept in its local preferences, never
// synchronised): whether receipts go to it as ESC/POS text instead of the
// system's printing, where it takes its bytes, its paper and code page, and
// the cash drawer plugged into it.
//
// Preferences: "printer_kind" ("sistema" or "escpos"), "escpos_connection"
// ("cups", "red" or "dispositivo"), "escpos_queue", "escpos_host",
// "escpos_port", "escpos_device", "escpos_paper" ("58" or "80"),
// "escpos_font_b", "escpos_code_page" ("pc858" or "wpc1252"),
// "drawer_on_cash" ("1" or "0") and "drawer_pin" ("2" or "5").
struct ThermalPrinterSettings {
    bool enabled{false};
    RawPrinterTarget target{};
    EscPosLayout layout{};
    bool drawerOnCash{false};
    DrawerPin drawerPin{DrawerPin::Pin2};

    static QStringList keys();
    // The settings read from stored texts: a missing or unreadable text
    // gives its default, a port outside 1..65535 gives 9100, texts are
    // bounded.
    static ThermalPrinterSettings fromTexts(const QHash<QString, QString>& stored);
    QHash<QString, QString> toTexts() const;
    // Refuses with an ArgumentError (a Spanish sentence) a connection that
    // cannot work: no address, a port outside 1..65535, no queue, a device
    // outside /dev.
    void check() const;

    static QCoro::Task<ThermalPrinterSettings> load(AppDatabase& db);
    static QCoro::Task<void> save(AppDatabase& db, ThermalPrinterSettings settings);
};
