#include "services/invoicing/facturacion_exception.h"

FacturacionException::FacturacionException(QString m, QStringList d, std::optional<int> s)
    : AppError(textForm(m, d)), mensaje(std::move(m)), detalles(std::move(d)), status(s)
{
}

QString FacturacionException::textForm(const QString& mensaje, const QStringList& detalles)
{
    if (detalles.isEmpty())
        return mensaje;
    return mensaje + QStringLiteral("\n- ") + detalles.join(QStringLiteral("\n- "));
}

FacturacionEncolada::FacturacionEncolada() : AppError(mensajeFijo()) {}

QString FacturacionEncolada::mensajeFijo()
{
    return QStringLiteral("Sin conexion con el servidor de facturacion. La solicitud quedo guardada y se enviara "
                          "sola cuando haya internet.");
}

RespuestaIlegible::RespuestaIlegible()
    : AppError(QStringLiteral("La respuesta del servicio de facturacion no se pudo leer."))
{
}
