/*
 * Trims the host name, then keeps at most 80 characters.
 */
#include "platform/computer_name.h"

#include <QSysInfo>

QString computerName()
{
    const QString name = QSysInfo::machineHostName().trimmed().left(80);
    return name.isEmpty() ? QStringLiteral("Equipo") : name;
}
