#pragma once

#include <QString>

// Searches match with and without accents, and ñ as n: the text searched
// and the stored text are both folded the same way (lower case, á é í ó ú ü
// as a e i o u, ñ as n) before they are compared.
namespace SearchFold {

// The folded form of a typed text.
QString folded(const QString& text);
// The SQL expression of the same folding of a column (a fixed name of our
// own schema, never outside input).
QString foldedSql(const QString& column);
// The SQL expression that sorts a name in Spanish order: accents ignored,
// case ignored, ñ after n ("Lácteos" before "Limpieza", "nube" before
// "ñandú" before "ojo").
QString sortSql(const QString& column);

} // namespace SearchFold
