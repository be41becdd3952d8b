/*
 * Turns a moment into display text by moving it to local time and formatting it with one shared
 * locale and pattern set, whatever the system's language.
 */
#include "core/dates.h"

#include <QLocale>

namespace {

// The three formats, built on first use and shared.
struct Formats {
    QLocale locale{QLocale::English, QLocale::UnitedStates};
    QString full = QStringLiteral("dd/MM/yyyy HH:mm");
    QString shortDate = QStringLiteral("dd/MM/yyyy");
    QString dayName = QStringLiteral("ddd");
};

const Formats& formats()
{
    // C++ builds a local static once, even when several threads arrive together.
    static const Formats shared;
    return shared;
}

} // namespace

QString Dates::full(const QDateTime& when)
{
    return formats().locale.toString(when.toLocalTime(), formats().full);
}

QString Dates::shortDate(const QDateTime& when)
{
    return formats().locale.toString(when.toLocalTime(), formats().shortDate);
}

QString Dates::dayName(const QDateTime& when)
{
    return formats().locale.toString(when.toLocalTime(), formats().dayName);
}
