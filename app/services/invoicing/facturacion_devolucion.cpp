// The credit notes of returns of part of a sale: issued at once when the
// service answers, queued otherwise, and cached under the return's id.
#include "services/invoicing/facturacion_service.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/clock.h"
#include "services/invoicing/json_text.h"

#include <exception>

namespace {

using ojson = nlohmann::ordered_json;

QString claveDe(const QString& returnId)
{
    return QStringLiteral("devolucion_") + returnId;
}

} // namespace

QCoro::Task<CpeInfo> FacturacionService::emitirNotaDevolucion(Company company, QString returnId, ojson body)
{
    const QString clave = claveDe(returnId);
    ojson entrada = ojson::object();
    entrada["clave"] = clave.toStdString();
    entrada["path"] = "/emitir";
    entrada["body"] = body;
    entrada["return_id"] = returnId.toStdString();
    entrada["creado"] = _now();
    const bool yaEncolada = co_await m_cola.reservar(company.id, entrada);

    std::optional<CpeInfo> nota;
    std::exception_ptr rechazo;
    try {
        QString method = QStringLiteral("POST");
        QString path = QStringLiteral("/emitir");
        const ojson answer =
            co_await m_cliente.llamar(company, method, path, body, std::nullopt, m_cliente.timeouts().emision);
        nota = _documento(answer);
    } catch (const FacturacionException&) {
        rechazo = std::current_exception();
    } catch (const TransportError&) {
        // No network or a time-out: the entry stays queued.
    } catch (const RespuestaIlegible&) {
        // An answer that names no document: the entry stays queued.
    } catch (const AppError& e) {
        _registrar(QStringLiteral("Nota de crédito de la devolución %1 sin respuesta legible: %2")
                       .arg(returnId, e.text()));
    }
    if (rechazo) {
        if (!yaEncolada)
            co_await m_cola.quitar(company.id, clave);
        std::rethrow_exception(rechazo);
    }
    if (!nota)
        throw FacturacionEncolada();
    try {
        CpeInfo guardada = *nota;
        guardada.tipoDoc = QStringLiteral("07");
        co_await m_cache.guardar(returnId, std::move(guardada));
        co_await m_cola.quitar(company.id, clave);
    } catch (const AppError& e) {
        // The entry stays: the next run sends it again and the service
        // answers the same note, which is cached then.
        _registrar(QStringLiteral("La nota %1 de la devolución %2 fue aceptada pero no se pudo guardar: %3")
                       .arg(nota->numero, returnId, e.text()));
    }
    co_return *nota;
}

QCoro::Task<std::optional<CpeInfo>> FacturacionService::notaDeDevolucion(QString returnId) const
{
    QString key = CacheDocumentos::prefCpe(returnId, QStringLiteral("07"));
    const std::optional<QString> stored = co_await m_db.getPref(std::move(key));
    if (!stored)
        co_return std::nullopt;
    co_return CpeInfo::fromJson(parseJson(*stored));
}

QCoro::Task<bool> FacturacionService::notaDevolucionEnCola(Company company, QString returnId) const
{
    co_return co_await m_cola.contiene(company.id, claveDe(returnId));
}
