#pragma once

#include <QString>

// A count with its noun in the right number: "1 cliente registrado",
// "0 clientes registrados", "12 clientes registrados".
namespace Plural {

QString count(qint64 n, const QString& one, const QString& many);

} // namespace Plural
