#pragma once

#include <QString>

// Names in Spanish order: accents and case ignored, ñ after n ("Lácteos"
// before "Limpieza", "nube" before "ñandú" before "ojo"). The same order as
// the database's (SearchFold::sortSql), for lists sorted in memory.
namespace SpanishOrder {

// The text that sorts like the name, compared as plain text.
QString key(const QString& name);
// True when a comes before b; equal keys compare by the plain text, so that
// the order is total and stable.
bool less(const QString& a, const QString& b);

} // namespace SpanishOrder
