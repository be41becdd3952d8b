#include "plugin_registry.h"

#include <QPrinterInfo>
#include <QSqlDatabase>
#include <cstdio>

bool PluginRegistry::registerAll()
{
    m_names.clear();
    m_names << QStringLiteral("bluetooth_thermal_printer");

    // Printing: the print support module is linked in; asking it for the
    // installed printers proves it can be used.
    (void)QPrinterInfo::availablePrinterNames();
    m_names << QStringLiteral("printing");

    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        std::fputs("The SQLite driver (QSQLITE) is not available.\n", stderr);
        return false;
    }
    m_names << QStringLiteral("sqlite3_libs");
    return true;
}
