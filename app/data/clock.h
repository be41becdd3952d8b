#pragma once

#include <QDateTime>

// The clock of every repository: the current time in whole milliseconds
// since the Unix epoch.
inline qint64 _now()
{
    return QDateTime::currentMSecsSinceEpoch();
}
