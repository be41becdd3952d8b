/*
 * Checks, stores and loads the address and token with which a company reaches its invoicing
 * service, one preference for each. guardar normalizes and validates the address, encrypts the
 * token and only then writes; leer decrypts the token again. Either field may be empty, which
 * completa() reports as an unfinished connection.
 */
#include "services/invoicing/conexion_fact.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "platform/data_protection.h"
#include "services/net/network_access.h"

#include <QUrl>

QString ConexionFact::normalizarRuta(const QString& ruta)
{
    QString r = ruta.trimmed();
    while (r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

bool ConexionFact::rutaValida(const QString& ruta)
{
    // StrictMode rejects malformed characters that the default tolerant parsing would quietly
    // correct.
    const QUrl url(normalizarRuta(ruta), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && !url.host().isEmpty();
}

bool ConexionFact::esHttpPlano(const QString& ruta)
{
    const QUrl url(normalizarRuta(ruta));
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty()
        && !isLoopbackHost(url.host());
}

QCoro::Task<ConexionFact> ConexionFact::leer(AppDatabase& db, Company company)
{
    QString rutaKey = prefRuta(company.id);
    QString tokenKey = prefToken(company.id);
    const std::optional<QString> ruta = co_await db.getPref(std::move(rutaKey));
    const std::optional<QString> stored = co_await db.getPref(std::move(tokenKey));
    ConexionFact c;
    c.ruta = ruta.value_or(QString()).trimmed();
    if (stored && !stored->isEmpty()) {
        // A failed decryption leaves the token empty instead of throwing, so the address can still
        // be used.
        if (auto token = DataProtection::unprotect(stored->toUtf8()))
            c.token = QString::fromUtf8(*token).trimmed();
    }
    co_return c;
}

QCoro::Task<void> ConexionFact::guardar(AppDatabase& db, Company company, QString ruta, QString token)
{
    const QString r = normalizarRuta(ruta);
    const QString t = token.trimmed();
    if (!r.isEmpty() && !rutaValida(r))
        throw ArgumentError(QStringLiteral("La dirección del servicio de facturación no es válida: escríbala "
                                           "completa, empezando con https:// (por ejemplo "
                                           "https://facturacion.ejemplo.pe/api)."));
    // An empty token is stored as empty text, which leer recognises and does not try to decrypt.
    QString stored;
    if (!t.isEmpty()) {
        stored = QString::fromLatin1(DataProtection::protect(t.toUtf8()));
        // Thrown before either preference is written, so the earlier connection stays whole.
        if (stored.isEmpty())
            throw StateError(QStringLiteral("No se pudo proteger el token en este equipo."));
    }
    QString rutaKey = prefRuta(company.id);
    QString tokenKey = prefToken(company.id);
    co_await db.setPref(std::move(rutaKey), r);
    co_await db.setPref(std::move(tokenKey), stored);
}
