/*
 * Holds each company's queue as one JSON list in a preference and changes it by rewriting the
 * whole list. reservar, encolar and quitar hand PrefStore::update a function from the stored text
 * to the new one, with nullopt where the list stays as it is; quitarVenta does the same on its
 * caller's executor. "clave" identifies an entry, and both adders refuse a second "clave" for one
 * sale. The other readers go through leer and work on a snapshot, which a later change can
 * outdate. The marks of queues being sent live only in memory.
 */
#include "services/invoicing/cola_fact.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/pref_store.h"
#include "services/invoicing/json_text.h"

#include <memory>

namespace {

using ojson = nlohmann::ordered_json;

// StateError when the queue holds an entry of the same sale with another
// "clave" (a document of the other kind).
void unaEntradaPorVenta(const ojson& cola, const ojson& entrada)
{
    const QString venta = jsonMemberText(entrada, "sale_id");
    const QString claveNueva = jsonMemberText(entrada, "clave");
    // Entries without a sale would otherwise all count as the same sale and shut each other out.
    if (venta.isEmpty())
        return;
    for (const ojson& e : cola) {
        // With "v:7:01" queued, "v:7:03" of sale 7 throws, while "v:7:01" passes and is left to
        // the caller's own handling of duplicates.
        if (jsonMemberText(e, "sale_id") == venta && jsonMemberText(e, "clave") != claveNueva)
            throw StateError(QStringLiteral("La venta ya tiene otro comprobante en cola."));
    }
}

} // namespace

ojson ColaFact::entradasDe(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return ojson::array();
    ojson cola = parseJson(*stored);
    // Callers append with push_back, which nlohmann::json refuses on an object or a number.
    if (!cola.is_array())
        return ojson::array();
    return cola;
}

void ColaFact::quitarVenta(SqlExecutor& ex, const QString& companyId, const QString& saleId)
{
    const QString key = prefCola(companyId);
    const ojson stored = entradasDe(PrefStore::read(ex, key));
    ojson kept = ojson::array();
    for (const ojson& e : stored) {
        if (jsonMemberText(e, "sale_id") != saleId)
            kept.push_back(e);
    }
    // The loop can only drop entries, so equal sizes mean that none matched and the write can be
    // skipped.
    if (kept.size() != stored.size())
        PrefStore::write(ex, key, jsonDump(kept));
}

bool ColaFact::empezarEnvio(const QString& companyId)
{
    // No lock guards the set: test and insert are one step only for callers on the same thread.
    if (m_enviosDeCola.contains(companyId))
        return false;
    m_enviosDeCola.insert(companyId);
    return true;
}

void ColaFact::terminarEnvio(const QString& companyId)
{
    // Whoever got true from empezarEnvio has to call this on every way out, failures included, or
    // the queue stays marked until the process ends.
    m_enviosDeCola.remove(companyId);
}

QCoro::Task<ojson> ColaFact::leer(QString companyId) const
{
    QString key = prefCola(companyId);
    const std::optional<QString> stored = co_await m_db.getPref(std::move(key));
    co_return entradasDe(stored);
}

QCoro::Task<bool> ColaFact::reservar(QString companyId, ojson entrada) const
{
    // The lambda is moved into the update, so its finding comes back through a shared flag; a bool
    // captured by value would change only inside the lambda.
    auto existed = std::make_shared<bool>(false);
    auto change = [entrada = std::move(entrada),
                   existed](const std::optional<QString>& stored) -> std::optional<QString> {
        ojson cola = entradasDe(stored);
        // Checked inside the change, against the very text about to be replaced. A throw leaves
        // before any new text is returned.
        unaEntradaPorVenta(cola, entrada);
        const QString claveNueva = jsonMemberText(entrada, "clave");
        for (const ojson& e : cola) {
            if (jsonMemberText(e, "clave") == claveNueva) {
                *existed = true;
                return std::nullopt;
            }
        }
        cola.push_back(entrada);
        return jsonDump(cola);
    };
    QString key = prefCola(companyId);
    co_await PrefStore::update(m_db, std::move(key), std::move(change));
    co_return *existed;
}

QCoro::Task<bool> ColaFact::encolar(QString companyId, ojson entrada) const
{
    auto existed = std::make_shared<bool>(false);
    auto change = [entrada = std::move(entrada), existed](const std::optional<QString>& stored) {
        const QString claveNueva = jsonMemberText(entrada, "clave");
        const ojson cola = entradasDe(stored);
        unaEntradaPorVenta(cola, entrada);
        ojson nueva = ojson::array();
        for (const ojson& e : cola) {
            if (jsonMemberText(e, "clave") != claveNueva)
                nueva.push_back(e);
            else
                *existed = true;
        }
        // A replaced entry loses its place: [A, B, C] with a new B becomes [A, C, B].
        nueva.push_back(entrada);
        return std::optional<QString>(jsonDump(nueva));
    };
    QString key = prefCola(companyId);
    co_await PrefStore::update(m_db, std::move(key), std::move(change));
    co_return *existed;
}

QCoro::Task<void> ColaFact::quitar(QString companyId, QString clave) const
{
    auto change = [clave](const std::optional<QString>& stored) -> std::optional<QString> {
        const ojson cola = entradasDe(stored);
        ojson nueva = ojson::array();
        for (const ojson& e : cola) {
            if (jsonMemberText(e, "clave") != clave)
                nueva.push_back(e);
        }
        // No entry had this "clave", so there is nothing to rewrite.
        if (nueva.size() == cola.size())
            return std::nullopt;
        return jsonDump(nueva);
    };
    QString key = prefCola(companyId);
    co_await PrefStore::update(m_db, std::move(key), std::move(change));
}

QCoro::Task<bool> ColaFact::contiene(QString companyId, QString clave) const
{
    const ojson cola = co_await leer(std::move(companyId));
    for (const ojson& e : cola) {
        if (jsonMemberText(e, "clave") == clave)
            co_return true;
    }
    co_return false;
}

QCoro::Task<int> ColaFact::pendientes(QString companyId) const
{
    const ojson cola = co_await leer(std::move(companyId));
    co_return static_cast<int>(cola.size());
}

QCoro::Task<QSet<QString>> ColaFact::ventas(QString companyId) const
{
    const ojson cola = co_await leer(std::move(companyId));
    QSet<QString> ids;
    for (const ojson& entrada : cola) {
        // Entries with a missing, null or numeric "sale_id" are passed over, and the set merges
        // repeated sales.
        if (entrada.is_object() && entrada.contains("sale_id") && entrada.at("sale_id").is_string())
            ids.insert(jsonText(entrada.at("sale_id")));
    }
    co_return ids;
}
