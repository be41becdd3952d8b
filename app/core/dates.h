#pragma once

#include <QDateTime>
#include <QString>

// Dates as every screen and document shows them, in local time with the
// conventions of en_US.
namespace Dates {

// "dd/MM/yyyy HH:mm", e.g. 05/03/2025 14:07.
QString full(const QDateTime& when);
// "dd/MM/yyyy", e.g. 05/03/2025.
QString shortDate(const QDateTime& when);
// The abbreviated English day name: Mon ... Sun.
QString dayName(const QDateTime& when);

} // namespace Dates
