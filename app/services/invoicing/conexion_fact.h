#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// The connection to a company's invoicing service: its base address and API
// token, kept in this computer's preferences. The token is stored encrypted.
struct ConexionFact {
    QString ruta;
    QString token;

    bool completa() const { return !ruta.isEmpty() && !token.isEmpty(); }
    // The "Authorization" header value: Token token="<token>".
    QByteArray authorization() const { return QByteArrayLiteral("Token token=\"") + token.toUtf8() + '"'; }

    static QString prefRuta(const QString& companyId) { return QStringLiteral("fact_api_ruta_") + companyId; }
    static QString prefToken(const QString& companyId) { return QStringLiteral("fact_api_token_") + companyId; }

    // Missing preferences count as empty; a token that cannot be decrypted
    // reads as no token.
    static QCoro::Task<ConexionFact> leer(AppDatabase& db, Company company);
    // Trims both, removes every trailing "/" of the address, writes the
    // address first and then the encrypted token. An address that is not
    // empty and not an http or https address with a host is refused with
    // ArgumentError before anything is written.
    static QCoro::Task<void> guardar(AppDatabase& db, Company company, QString ruta, QString token);
    // The address as guardar stores it.
    static QString normalizarRuta(const QString& ruta);
    // An http:// or https:// address with a host.
    static bool rutaValida(const QString& ruta);
    // A plain http address to a host other than this computer: the token
    // would travel in the clear (the settings tab warns about it).
    static bool esHttpPlano(const QString& ruta);
};
