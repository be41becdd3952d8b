#include "core/dates.h"

#include <QLocale>

namespace {

// The three formats, built on first use and shared.
struct Formats {
    QLocale locale{QLocale::English, QLocale::UnitedStates};
    QString full = QStringLiteral("dd/MM/yyyy HH:mm");
    QString shortDate = QStringLiteral("dd/MM/yyyy");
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
    // The interface speaks Spanish; numbers and dates keep the shared format.
    static const char16_t* const names[] = {u"Lun", u"Mar", u"Mié", u"Jue", u"Vie", u"Sáb", u"Dom"};
    const int day = when.toLocalTime().date().dayOfWeek();
    return day >= 1 && day <= 7 ? QString::fromUtf16(names[day - 1]) : QString();
}
