#include "services/lookup/consulta_doc.h"
#include "core/errors.h"

#include "platform/deployment_settings.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/http_exchange.h"
#include "services/invoicing/json_text.h"
#include "services/net/network_access.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

ConsultaTimeouts& ConsultaDoc::timeouts()
{
    // One shared, mutable set of values: a change through the reference applies to each request
    // started afterwards.
    static ConsultaTimeouts values;
    return values;
}

QCoro::Task<DatosDoc> ConsultaDoc::ruc(AppDatabase& db, Company company, QString numero)
{
    QString tipo = QStringLiteral("ruc");
    QString limpio = numero.trimmed();
    co_return co_await _consultar(db, std::move(company), std::move(tipo), std::move(limpio));
}

QCoro::Task<DatosDoc> ConsultaDoc::dni(AppDatabase& db, Company company, QString numero)
{
    QString tipo = QStringLiteral("dni");
    QString limpio = numero.trimmed();
    co_return co_await _consultar(db, std::move(company), std::move(tipo), std::move(limpio));
}

QCoro::Task<DatosDoc> ConsultaDoc::_consultar(AppDatabase& db, Company company, QString tipo, QString numero)
{
    static const QRegularExpression dniPattern(QStringLiteral("^[0-9]{8}$"));
    if (tipo == QLatin1String("ruc") && !rucValidoPe(numero))
        co_return DatosDoc::rucInvalido();
    if (tipo == QLatin1String("dni") && !dniPattern.match(numero).hasMatch())
        co_return DatosDoc::dniInvalido();

    // The company's invoicing service first, when one is configured.
    std::optional<DatosDoc> propio;
    bool intentado = false;
    try {
        const ConexionFact conexion = co_await ConexionFact::leer(db, company);
        if (conexion.completa() && ConexionFact::rutaValida(conexion.ruta)) {
            intentado = true;
            const QUrl url(conexion.ruta + QStringLiteral("/consulta/") + tipo + QLatin1Char('/') + numero);
            HttpHeaders headers;
            headers.append(qMakePair(QByteArrayLiteral("Authorization"), conexion.authorization()));
            QByteArray verb = QByteArrayLiteral("GET");
            const HttpAnswer answer =
                co_await httpExchange(std::move(verb), url, headers, std::nullopt, timeouts().facturacion);
            if (answer.status == 200) {
                const std::optional<QString> text = answer.text();
                const nlohmann::ordered_json json = text ? parseJson(*text) : nlohmann::ordered_json();
                if (json.is_object()) {
                    DatosDoc d = DatosDoc::fromJson(json);
                    if (d.encontrado || !d.temporal)
                        propio = std::move(d);
                }
            }
        }
    } catch (const AppError&) {
        // Whatever went wrong there, the public service may still answer.
    } catch (const nlohmann::json::exception&) {
        // An answer of the wrong shape: the same.
    }
    if (propio)
        co_return *propio;

    QString base = DeploymentSettings::lookupUrl();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Without a public service, a failure of the company's own service may
    // pass; with neither, there is nothing to try again.
    if (base.isEmpty())
        co_return intentado ? DatosDoc::sinConsulta() : DatosDoc::sinServicio();
    try {
        QUrl url(base + QStringLiteral("/v1/") + tipo);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("numero"), numero);
        url.setQuery(query);
        QByteArray verb = QByteArrayLiteral("GET");
        HttpHeaders headers;
        HttpOptions options;
        // The deployment's token, when the service wants one, as a bearer
        // credential: only over https (or to this computer), and then no
        // redirect elsewhere is followed. Without one a redirect may be.
        const QString token = DeploymentSettings::lookupToken();
        const bool secure = url.scheme() == QLatin1String("https") || isLoopbackHost(url.host());
        bool tokenUsable = !token.isEmpty() && secure;
        for (QChar c : token)
            tokenUsable = tokenUsable && c.unicode() > 0x20 && c.unicode() < 0x7f;
        if (tokenUsable)
            headers.append(qMakePair(QByteArrayLiteral("Authorization"), "Bearer " + token.toLatin1()));
        options.followOtherOrigins = !tokenUsable;
        const HttpAnswer answer =
            co_await httpExchange(std::move(verb), url, headers, std::nullopt, timeouts().publica, options);
        if (answer.status == 404 || answer.status == 422)
            co_return DatosDoc::noEncontrado();
        if (answer.status == 200) {
            const std::optional<QString> text = answer.text();
            const nlohmann::ordered_json json = text ? parseJson(*text) : nlohmann::ordered_json();
            if (json.is_object())
                co_return DatosDoc::deProveedor(json, tipo, numero);
        }
    } catch (const AppError&) {
        // No answer, or not one to read: no data.
    } catch (const nlohmann::json::exception&) {
    }
    co_return DatosDoc::sinConsulta();
}
