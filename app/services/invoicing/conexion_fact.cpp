#include "services/invoicing/conexion_fact.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "platform/data_protection.h"

QString ConexionFact::normalizarRuta(const QString& ruta)
{
    QString r = ruta.trimmed();
    while (r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

QCoro::Task<ConexionFact> ConexionFact::leer(Company company)
{
    auto& db = AppDatabase::instance();
    QString rutaKey = prefRuta(company.id);
    QString tokenKey = prefToken(company.id);
    const std::optional<QString> ruta = co_await db.getPref(std::move(rutaKey));
    const std::optional<QString> stored = co_await db.getPref(std::move(tokenKey));
    ConexionFact c;
    c.ruta = ruta.value_or(QString()).trimmed();
    if (stored && !stored->isEmpty()) {
        if (auto token = DataProtection::unprotect(stored->toUtf8()))
            c.token = QString::fromUtf8(*token).trimmed();
    }
    co_return c;
}

QCoro::Task<void> ConexionFact::guardar(Company company, QString ruta, QString token)
{
    const QString r = normalizarRuta(ruta);
    const QString t = token.trimmed();
    QString stored;
    if (!t.isEmpty()) {
        stored = QString::fromLatin1(DataProtection::protect(t.toUtf8()));
        if (stored.isEmpty())
            throw StateError(QStringLiteral("No se pudo proteger el token en este equipo."));
    }
    auto& db = AppDatabase::instance();
    QString rutaKey = prefRuta(company.id);
    QString tokenKey = prefToken(company.id);
    co_await db.setPref(std::move(rutaKey), r);
    co_await db.setPref(std::move(tokenKey), stored);
}
