// The fixed choices of the forms of the documents that are not sales
// (credit and debit notes, retention and perception certificates, dispatch
// guides) and the rules that read what was typed in them.
#include "services/invoicing/facturacion_documentos.h"

#include "core/cents.h"
#include "core/decimal_text.h"

#include <cmath>

namespace DocumentosFact {

QList<Opcion> motivosNota(const QString& tipoNota)
{
    if (tipoNota == QLatin1String("08")) {
        return {
            {QStringLiteral("01"), QStringLiteral("Intereses por mora")},
            {QStringLiteral("02"), QStringLiteral("Aumento en el valor")},
            {QStringLiteral("03"), QStringLiteral("Penalidades / otros conceptos")},
        };
    }
    // Any type other than "08" lands here, an unknown one included, so the list is never empty.
    return {
        {QStringLiteral("01"), QStringLiteral("Anulación de la operación")},
        {QStringLiteral("02"), QStringLiteral("Anulación por error en el RUC")},
        {QStringLiteral("03"), QStringLiteral("Corrección por error en la descripción")},
        {QStringLiteral("06"), QStringLiteral("Devolución total")},
        {QStringLiteral("07"), QStringLiteral("Devolución por ítem")},
        {QStringLiteral("09"), QStringLiteral("Disminución en el valor")},
        {QStringLiteral("10"), QStringLiteral("Otros conceptos")},
    };
}

QString motivoTrasCambio(const QString& tipoNota, const QString& codigoActual)
{
    const QList<Opcion> tabla = motivosNota(tipoNota);
    for (const Opcion& o : tabla) {
        if (o.codigo == codigoActual)
            return codigoActual;
    }
    // first() needs a non-empty table, which motivosNota provides for any type. From credit to
    // debit, "07" is not found and becomes "01", while "02" is kept although its text changes from
    // an error in the RUC to an increase in value.
    return tabla.first().codigo;
}

QList<Opcion> regimenes(const QString& clase)
{
    // A code has no meaning without its class: "01" is 2% here and 3% below.
    if (clase == QLatin1String("percepcion")) {
        return {
            {QStringLiteral("01"), QStringLiteral("Venta interna - 2%")},
            {QStringLiteral("02"), QStringLiteral("Combustibles - 1%")},
            {QStringLiteral("03"), QStringLiteral("Tasa especial - 0.5%")},
        };
    }
    return {
        {QStringLiteral("01"), QStringLiteral("Tasa 3%")},
        {QStringLiteral("02"), QStringLiteral("Tasa 6%")},
    };
}

QList<Opcion> motivosTraslado()
{
    return {
        {QStringLiteral("01"), QStringLiteral("Venta")},
        {QStringLiteral("02"), QStringLiteral("Compra")},
        {QStringLiteral("04"), QStringLiteral("Traslado entre establecimientos")},
        {QStringLiteral("05"), QStringLiteral("Consignación")},
        {QStringLiteral("06"), QStringLiteral("Devolución")},
        {QStringLiteral("13"), QStringLiteral("Otros")},
    };
}

QList<Opcion> modalidadesTransporte()
{
    return {
        {QStringLiteral("01"), QStringLiteral("Transporte público")},
        {QStringLiteral("02"), QStringLiteral("Transporte privado (propio)")},
    };
}

QString tipoPersonaNota(const QString& docType)
{
    // The match is exact, so "PASAPORTE" and an empty type both end as "DNI".
    if (docType == QLatin1String("RUC") || docType == QLatin1String("DNI") || docType == QLatin1String("CE"))
        return docType;
    return QStringLiteral("DNI");
}

QString tipoPersonaRetPerc(const QString& docType)
{
    // A "CE" becomes "RUC" here, while tipoPersonaNota keeps it.
    return docType == QLatin1String("DNI") ? QStringLiteral("DNI") : QStringLiteral("RUC");
}

double numero(const QString& texto)
{
    QString t = texto;
    // A comma is never a thousands separator: "1,5" reads as 1.5 and "1,234" as 1.234.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseDecimalText(t).value_or(0.0);
}

double precioUnitario(const QString& texto)
{
    const double value = numero(texto);
    // Beyond ten decimals the service refuses the line; a price that large
    // has no decimals to lose.
    if (std::abs(value) >= 1e8)
        return value;
    // Scales up, rounds to a whole number and scales back: 0.12345678916 becomes 1234567891.6,
    // then 1234567892, then 0.1234567892. Using monto for a unit price would lose everything past
    // the cents.
    return std::round(value * 1e10) / 1e10;
}

double monto(const QString& texto)
{
    // Rounding happens in Cents, before the value becomes a double. The caller cannot tell an
    // unreadable text from a typed "0".
    return Cents::parse(texto).value_or(Cents{}).toDouble();
}

QString fecha(const QDate& dia)
{
    // A date that was never set is invalid, and QDate then gives an empty string instead of
    // failing.
    return dia.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace DocumentosFact
