/*
 * Gives each invoicing error its AppError text when it is constructed, so handlers can read one
 * message whatever the kind. Two of the errors also carry data: detail lines with a status, or the
 * document concerned.
 */
#include "services/invoicing/facturacion_exception.h"

// The base is initialised first, so textForm reads m and d before they are moved into the members.
FacturacionException::FacturacionException(QString m, QStringList d, std::optional<int> s)
    : AppError(textForm(m, d)), mensaje(std::move(m)), detalles(std::move(d)), status(s)
{
}

QString FacturacionException::textForm(const QString& mensaje, const QStringList& detalles)
{
    // "Rechazado" with details "A" and "B" gives "Rechazado\n- A\n- B"; without details no
    // separator is added.
    if (detalles.isEmpty())
        return mensaje;
    return mensaje + QStringLiteral("\n- ") + detalles.join(QStringLiteral("\n- "));
}

FacturacionEncolada::FacturacionEncolada() : AppError(mensajeFijo()) {}

QString FacturacionEncolada::mensajeFijo()
{
    return QStringLiteral("Sin conexión con el servidor de facturación. La solicitud quedó guardada y se enviará "
                          "sola cuando haya internet.");
}

RespuestaIlegible::RespuestaIlegible()
    : AppError(QStringLiteral("La respuesta del servicio de facturación no se pudo leer."))
{
}

RequiereNotaCredito::RequiereNotaCredito(CpeInfo d)
    : AppError(QStringLiteral("El comprobante %1 fue aceptado: se anula con una nota de crédito.").arg(d.numero)),
      documento(std::move(d))
{
}
