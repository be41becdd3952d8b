/*
 * Checks identity numbers by shape and, for a RUC, by a weighted modulo-11 check digit; types
 * other than DNI and RUC pass unchecked.
 */
#include "core/documento_id.h"

#include <QRegularExpression>

bool rucValidoPe(const QString& ruc)
{
    // The match ensures the eleven ASCII digits that the indexing below relies on.
    static const QRegularExpression pattern(QStringLiteral("^(10|15|16|17|20)[0-9]{9}$"));
    if (!pattern.match(ruc).hasMatch())
        return false;
    static const int weights[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += (ruc.at(i).unicode() - '0') * weights[i];
    // The outer modulo folds 10 to 0 and 11 to 1: 2000000000 sums to 10, so its check digit is 1.
    const int c = (11 - sum % 11) % 10;
    return c == ruc.at(10).unicode() - '0';
}

QString problemaDocumento(const QString& tipo, const QString& numero)
{
    const QString n = numero.trimmed();
    if (n.isEmpty())
        return {};
    static const QRegularExpression dni(QStringLiteral("^[0-9]{8}$"));
    if (tipo == QLatin1String("DNI") && !dni.match(n).hasMatch())
        return QStringLiteral("El DNI debe tener 8 dígitos.");
    if (tipo == QLatin1String("RUC") && !rucValidoPe(n))
        return QStringLiteral("RUC inválido (revise los dígitos).");
    return {};
}
