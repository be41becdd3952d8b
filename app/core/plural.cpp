/*
 * Joins a number and its noun, taking the singular for both 1 and -1.
 */
#include "core/plural.h"

namespace Plural {

QString count(qint64 n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 || n == -1 ? one : many);
}

} // namespace Plural
