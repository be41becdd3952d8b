/*
 * Keeps the last known CpeInfo of a sale as JSON text in the preferences, under one key per
 * document type. The readers build those keys from the sale and type and parse the first text they
 * find. guardarDeVenta writes through guardar and then clears the sibling key, so that deVenta,
 * which tries "01" first, finds the new document.
 */
#include "services/invoicing/cache_documentos.h"

#include "data/app_database.h"
#include "services/invoicing/json_text.h"

#include <QStringList>

namespace {

// Anything other than "01" gives "01", so callers test the type first where that matters.
QString otroTipo(const QString& tipoDoc)
{
    return tipoDoc == QLatin1String("01") ? QStringLiteral("03") : QStringLiteral("01");
}

} // namespace

QCoro::Task<std::optional<CpeInfo>> CacheDocumentos::deVenta(QString saleId) const
{
    QStringList tipos;
    tipos << QStringLiteral("01") << QStringLiteral("03");
    for (const QString& tipo : tipos) {
        QString key = prefCpe(saleId, tipo);
        const std::optional<QString> stored = co_await m_db.getPref(std::move(key));
        if (stored)
            co_return CpeInfo::fromJson(parseJson(*stored));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<CpeInfo>> CacheDocumentos::delOtroTipo(QString saleId, QString tipoDoc) const
{
    QString key = prefCpe(saleId, otroTipo(tipoDoc));
    const std::optional<QString> stored = co_await m_db.getPref(std::move(key));
    if (!stored)
        co_return std::nullopt;
    co_return CpeInfo::fromJson(parseJson(*stored));
}

QCoro::Task<void> CacheDocumentos::guardar(QString saleId, CpeInfo cpe) const
{
    QString key = prefCpe(saleId, cpe.tipoDoc);
    QString text = jsonDump(cpe.toJson());
    co_await m_db.setPref(std::move(key), std::move(text));
}

QCoro::Task<void> CacheDocumentos::guardarDeVenta(QString saleId, CpeInfo cpe) const
{
    // Taken before cpe is moved away in the next statement.
    const QString tipo = cpe.tipoDoc;
    co_await guardar(saleId, std::move(cpe));
    // The refused document of the other kind is replaced by this one.
    if (tipo == QLatin1String("01") || tipo == QLatin1String("03")) {
        // Runs after the new copy is stored: if that write throws, the old document is still
        // cached.
        QString otra = prefCpe(saleId, otroTipo(tipo));
        co_await m_db.removePref(std::move(otra));
    }
}
