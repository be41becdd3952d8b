/*
 * Drives the electronic invoicing client against a fake HTTP server and checks both sides: the
 * exact request the server received, and the value or exception the caller gets. A Connected
 * fixture opens a database, starts the server and saves its address and token; calls through fs()
 * then read that connection from the database. Failures fall into kinds that must stay apart: a
 * refusal by the service is a FacturacionException, a network fault is a TransportError, and a
 * sale that could not be delivered is queued and reported as FacturacionEncolada. Tests that count
 * the queue or the server's requests rely on that split.
 */
#include "data/app_database.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/facturacion_service.h"
#include "services/invoicing/http_exchange.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QtTest>

using ojson = nlohmann::ordered_json;
using FS = FacturacionService;

namespace {

// A fresh database, a fake service and a company connected to it at
// base address <server>/api with token "tok-123".
struct Connected {
    // Declared first so that it is open before the constructor body saves the connection, and is
    // closed after the server has gone.
    OpenDatabase db;
    FakeInvoicingServer server;
    Company company;
    QString base;

    // Passing false leaves the company without a saved connection, so a test can store an
    // incomplete one.
    explicit Connected(bool connect = true)
    {
        company.id = QStringLiteral("c1");
        base = server.url() + QStringLiteral("/api");
        if (connect)
            runTask(ConexionFact::guardar(testDatabase(), company, base, QStringLiteral("tok-123")));
    }
};

QString prefRaw(const QString& key)
{
    // The marker keeps a key that was never stored apart from one stored as an empty string.
    return runTask(testDatabase().getPref(key)).value_or(QStringLiteral("<missing>"));
}

// A JSON list nested this deep: "[[[...]]]".
std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

} // namespace

class TestFacturacionClient : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and each data row, so renewFact() comes ahead
    // of every use of fs() below.
    void init() { renewFact(); }

    void connectionIsTrimmedAndTheTokenStoredEncrypted()
    {
        OpenDatabase db;
        Company c;
        c.id = QStringLiteral("c9");
        // Outer blanks and all trailing slashes are removed. A slash left at the end would be
        // doubled once a path such as "/verificar" is appended.
        runTask(ConexionFact::guardar(testDatabase(), c, QStringLiteral("  https://fact.example.pe/v1// "),
                                      QStringLiteral("  secreto-123  ")));
        QCOMPARE(prefRaw(QStringLiteral("fact_api_ruta_c9")), QStringLiteral("https://fact.example.pe/v1"));
        const QString raw = prefRaw(QStringLiteral("fact_api_token_c9"));
        // Without this check the next one would pass for a token that was not stored at all, since
        // "<missing>" does not contain "secreto" either.
        QVERIFY(raw != QStringLiteral("<missing>"));
        QVERIFY2(!raw.contains(QStringLiteral("secreto")), qPrintable(raw));
        const ConexionFact read = runTask(ConexionFact::leer(testDatabase(), c));
        QCOMPARE(read.ruta, QStringLiteral("https://fact.example.pe/v1"));
        QCOMPARE(read.token, QStringLiteral("secreto-123"));
        QVERIFY(read.completa());

        // A value that cannot be decrypted (here: a token kept in the clear) is no token.
        runTask(testDatabase().setPref(QStringLiteral("fact_api_token_c9"), QStringLiteral("secreto-123")));
        const ConexionFact broken = runTask(ConexionFact::leer(testDatabase(), c));
        QCOMPARE(broken.token, QString());
        QVERIFY(!broken.completa());

        // A company with nothing stored reads as two empty fields, not as an error.
        Company other;
        other.id = QStringLiteral("nadie");
        const ConexionFact none = runTask(ConexionFact::leer(testDatabase(), other));
        QVERIFY(none.ruta.isEmpty() && none.token.isEmpty());
    }

    void withoutConnectionNothingIsSent()
    {
        Connected s(false);
        // The blank token trims down to nothing, so the connection counts as incomplete although
        // the address is good.
        runTask(ConexionFact::guardar(testDatabase(), s.company, s.base, QStringLiteral("   ")));
        auto e = failureOf<FacturacionException>(fs().cliente().llamar(s.company, "POST", "/emitir", ojson::object()));
        QVERIFY(e);
        QCOMPARE(e->text(), QStringLiteral("Falta conectar con el servicio de facturación electrónica (ruta y token "
                                           "en Ajustes > Facturación SUNAT)."));
        // Status 0 marks a call that was given up before any request was made; the download
        // further down leaves the status unset instead.
        QCOMPARE(e->status, std::optional<int>(0));

        const Verificacion v = runTask(fs().verificar(s.company));
        // A missing connection is a matter of settings, not a network fault. sinConexion must stay
        // false, because when it is true puedeEmitir allows documents to be issued.
        QVERIFY(!v.listo && !v.sinConexion);
        QCOMPARE(v.problemas.size(), 1);
        QCOMPARE(v.problemas[0].codigo, QStringLiteral("SIN_SERVICIO"));
        QCOMPARE(v.problemas[0].mensaje, QStringLiteral("Falta conectar con el servicio de facturación electrónica."));
        QVERIFY(!v.puedeEmitir("03"));

        auto d = failureOf<FacturacionException>(fs().descargar(s.company, "x", "xml"));
        QVERIFY(d);
        QCOMPARE(d->text(), QStringLiteral("Falta conectar con el servicio de facturación."));
        QCOMPARE(d->status, std::nullopt);
        // Covers the three calls above together: none of them may reach the server.
        QCOMPARE(s.server.count(), size_t(0));
    }

    void operationsOfTheTableArePostedToTheBaseAddress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("operacion");
        QTest::newRow("emitir") << "/emitir" << "emitir";
        // The operation name is not always the path: "/guia", "/retencion" and "/percepcion" gain
        // the prefix "generar_", while "/emitir" and "/anular" keep their word.
        QTest::newRow("guia") << "/guia" << "generar_guia";
        QTest::newRow("retencion") << "/retencion" << "generar_retencion";
        QTest::newRow("percepcion") << "/percepcion" << "generar_percepcion";
        QTest::newRow("anular") << "/anular" << "anular";
    }
    void operationsOfTheTableArePostedToTheBaseAddress()
    {
        QFETCH(QString, path);
        QFETCH(QString, operacion);
        Connected s;
        s.server.setAnswer(FakeAnswer::json({{"ok", true}}));
        // The keys are deliberately out of alphabetical order. ordered_json keeps them as
        // inserted, so the text compared below also proves that the client does not sort them.
        ojson body = ojson::object();
        body["zeta"] = 1;
        body["alfa"] = "\xc3\xb1";
        body["medio"] = ojson::array({1, 2});
        FactQuery query{{"k", "v w"}};
        const ojson answer = runTask(fs().cliente().llamar(s.company, "POST", path, body, query));
        QCOMPARE(answer, ojson({{"ok", true}}));
        const FakeRequest r = s.server.last();
        QCOMPARE(r.method, std::string("POST"));
        // The path given to llamar does not show in the address. It is turned into the "operacion"
        // field, which goes ahead of the caller's own keys.
        QCOMPARE(r.path, std::string("/api"));
        // For a POST the query stays in the address, unlike the lookups below, where it moves into
        // the body.
        QCOMPARE(r.query, std::string("k=v%20w"));
        QCOMPARE(QString::fromStdString(r.body),
                 QStringLiteral("{\"operacion\":\"%1\",\"zeta\":1,\"alfa\":\"\u00f1\",\"medio\":[1,2]}").arg(operacion));
        QCOMPARE(r.header("Content-Type"), std::string("application/json"));
        QCOMPARE(r.header("Authorization"), std::string("Token token=\"tok-123\""));
    }

    void otherRequestsKeepMethodPathAndQuery()
    {
        Connected s;
        s.server.setAnswer(FakeAnswer::json({{"listo", true}}));
        // "/verificar" is not an operation of the table, so method and path go out unchanged.
        runTask(fs().verificar(s.company));
        FakeRequest r = s.server.last();
        QCOMPARE(r.method, std::string("GET"));
        QCOMPARE(r.path, std::string("/api/verificar"));
        QCOMPARE(r.body, std::string());
        // A GET may leave out the length or state zero, but it must not announce a body.
        QVERIFY(!r.hasHeader("Content-Length") || r.header("Content-Length") == "0");
        QCOMPARE(r.header("Content-Type"), std::string("application/json"));
        QCOMPARE(r.header("Authorization"), std::string("Token token=\"tok-123\""));

        s.server.setAnswer(FakeAnswer::json(ojson::array()));
        runTask(fs().listar(s.company));
        r = s.server.last();
        QCOMPARE(r.method + " " + r.path + "?" + r.query, std::string("GET /api/comprobantes?limite=200"));

        // Pairs keep their given order, b before a, and reserved characters are escaped: "1&2=3"
        // becomes 1%262%3D3, and "á +" becomes %C3%A1%20%2B. A bare "+" could be read as a space
        // by the server.
        FactQuery q{{"b", "1&2=3"}, {"a", "\xc3\xa1 +"}};
        runTask(fs().cliente().llamar(s.company, "GET", "/otra", std::nullopt, q));
        QCOMPARE(s.server.last().query, std::string("b=1%262%3D3&a=%C3%A1%20%2B"));

        // A DELETE with a body still sends it, and its path is appended to the base as for a GET.
        runTask(fs().cliente().llamar(s.company, "DELETE", "/cosa", ojson({{"x", 1}})));
        QCOMPARE(s.server.last().method + " " + s.server.last().path, std::string("DELETE /api/cosa"));
        QCOMPARE(s.server.last().body, std::string("{\"x\":1}"));

        s.server.setAnswer(FakeAnswer::json({{"habilitado", true}}));
        ojson cambios;
        cambios["usuario_sol"] = "MODDATOS";
        // Only the changed key is sent, so the service does not receive values the user left
        // alone.
        runTask(fs().guardarConfig(s.company, cambios));
        r = s.server.last();
        QCOMPARE(r.method + " " + r.path, std::string("PUT /api/config"));
        QCOMPARE(r.body, std::string("{\"usuario_sol\":\"MODDATOS\"}"));

        s.server.setAnswer(FakeAnswer::json({{"mensaje", "Credenciales correctas"}}));
        // The call posts an empty object, not an empty body, and returns the "mensaje" of the
        // answer.
        QCOMPARE(runTask(fs().probarCredenciales(s.company)), QStringLiteral("Credenciales correctas"));
        r = s.server.last();
        QCOMPARE(r.method + " " + r.path + " " + r.body, std::string("POST /api/probar {}"));
    }

    void lookupsOfOneDocumentBecomePostsWithTheQueryInTheBody()
    {
        Connected s;
        s.server.setAnswer(FakeAnswer::json({{"id", "g1"}, {"tipo_doc", "09"}, {"estado", "ACEPTADO"}}));
        // A lookup the caller makes by id arrives as a POST to the base address: the operation
        // comes first in the body, then the id.
        const CpeInfo guia = runTask(fs().consultarGuia(s.company, "g1"));
        QCOMPARE(guia.id, QStringLiteral("g1"));
        FakeRequest r = s.server.last();
        QCOMPARE(r.method + " " + r.path, std::string("POST /api"));
        // The pairs have moved to the body and must not be repeated in the address.
        QCOMPARE(r.query, std::string());
        QCOMPARE(r.body, std::string("{\"operacion\":\"consultar_guia\",\"id\":\"g1\"}"));

        FactQuery q{{"sale_id", "s1"}, {"tipo_doc", "03"}};
        // The same rule through llamar: GET "/comprobante" turns into the operation "consultar",
        // with the query pairs following in their order.
        runTask(fs().cliente().llamar(s.company, "GET", "/comprobante", std::nullopt, q));
        r = s.server.last();
        QCOMPARE(r.method + " " + r.path + "?" + r.query, std::string("POST /api?"));
        QCOMPARE(r.body, std::string("{\"operacion\":\"consultar\",\"sale_id\":\"s1\",\"tipo_doc\":\"03\"}"));
    }

    void errorAnswersGiveTheirTextForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("details");
        // The text is the message followed by one "- " line per detail. The last column is the
        // number of details the exception holds.
        QTest::newRow("error and errores") << 422 << R"({"error":"x","errores":["a","b"]})" << "application/json"
                                           << "x\n- a\n- b" << 2;
        // "errors" is looked at before "error", and "detalles" supplies the list.
        QTest::newRow("errors wins over error") << 400 << R"({"errors":"E","error":"x","detalles":["d"]})"
                                                << "application/json" << "E\n- d" << 1;
        QTest::newRow("null errors falls back") << 400 << R"({"errors":null,"error":"x"})" << "application/json"
                                                << "x" << 0;
        // A "detalles" that is present but no list ends the search: "errores" is not tried, and
        // there are no details. The next row shows that a null one does fall back.
        QTest::newRow("detalles not a list") << 400 << R"({"error":"x","detalles":"no","errores":["a"]})"
                                             << "application/json" << "x" << 0;
        QTest::newRow("null detalles falls back") << 400 << R"({"error":"x","detalles":null,"errores":["a"]})"
                                                  << "application/json" << "x\n- a" << 1;
        // Values that are not strings are written out in a plain form without quotes. 3.0 keeps
        // its decimal, a null element still counts as a detail, and the inner list is one entry,
        // which makes six.
        QTest::newRow("text forms") << 409 << R"({"error":{"campo":"ruc","n":2},"detalles":[1,2.5,3.0,true,null,["x","y"]]})"
                                    << "application/json"
                                    << "{campo: ruc, n: 2}\n- 1\n- 2.5\n- 3.0\n- true\n- null\n- [x, y]" << 6;
        // A body that is not JSON gives a text built from the status alone, so no markup reaches
        // the user.
        QTest::newRow("html from a proxy") << 502 << "<html><body>Bad gateway</body></html>" << "text/html"
                                           << "Error 502" << 0;
        QTest::newRow("empty body") << 500 << "" << "application/json" << "Error 500" << 0;
        // Valid JSON is not enough: the message is read from an object, so a list counts as having
        // none.
        QTest::newRow("a list") << 400 << R"(["x"])" << "application/json" << "Error 400" << 0;
    }
    void errorAnswersGiveTheirTextForm()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        QFETCH(QString, text);
        QFETCH(int, details);
        Connected s;
        FakeAnswer a;
        a.status = status;
        a.body = body.toStdString();
        a.contentType = contentType.toStdString();
        s.server.setAnswer(a);
        // "/x" is no operation of the table, so the request goes out as a plain GET and only the
        // answer matters here.
        auto e = failureOf<FacturacionException>(fs().cliente().llamar(s.company, "GET", "/x"));
        QVERIFY(e);
        QCOMPARE(e->text(), text);
        // what() must carry the same text in UTF-8, for code that knows the exception only by its
        // standard base.
        QCOMPARE(QString::fromUtf8(e->what()), text);
        QCOMPARE(e->detalles.size(), details);
        QCOMPARE(e->status, std::optional<int>(status));
    }

    void answersBelow400AreSuccesses()
    {
        Connected s;
        // The highest status that still counts as success; from 400 on the answer is an error.
        s.server.queueAnswer(FakeAnswer::json({{"a", 1}}, 399));
        QCOMPARE(runTask(fs().cliente().llamar(s.company, "GET", "/x")), ojson({{"a", 1}}));
        s.server.queueAnswer(FakeAnswer{});
        // A success without readable JSON, whether nothing was set in the answer or it is an HTML
        // page, comes back as null and does not throw. Callers have to check for that.
        QVERIFY(runTask(fs().cliente().llamar(s.company, "GET", "/x")).is_null());
        FakeAnswer page;
        page.body = "<html>ok</html>";
        page.contentType = "text/html";
        s.server.queueAnswer(page);
        QVERIFY(runTask(fs().cliente().llamar(s.company, "GET", "/x")).is_null());
        s.server.queueAnswer(FakeAnswer::json(ojson::array({1, "dos"}), 201));
        QCOMPARE(runTask(fs().cliente().llamar(s.company, "GET", "/x")), ojson::array({1, "dos"}));
    }

    void answersAreReadInTheirCharset_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("mensaje");
        // JSON without a declared charset is read as UTF-8, where "ñ" takes the two bytes c3 b1.
        QTest::newRow("json is utf-8") << QByteArray("{\"mensaje\":\"Se\xc3\xb1or\"}") << "application/json"
                                       << QStringLiteral("Se\u00f1or");
        // A declared charset wins over the JSON default: the single byte f1 is "ñ" in Latin-1 and
        // would be malformed as UTF-8.
        QTest::newRow("declared latin-1") << QByteArray("{\"mensaje\":\"Se\xf1or\"}")
                                          << "application/json; charset=ISO-8859-1" << QStringLiteral("Se\u00f1or");
        QTest::newRow("declared utf-8 quoted") << QByteArray("{\"mensaje\":\"Se\xc3\xb1or\"}")
                                               << "text/plain; charset=\"utf-8\"" << QStringLiteral("Se\u00f1or");
        // The fallback to Latin-1 concerns only how bytes become text; the text is still parsed as
        // JSON whatever its declared type.
        QTest::newRow("no charset, not json: latin-1") << QByteArray("{\"mensaje\":\"Se\xf1or\"}") << "text/plain"
                                                      << QStringLiteral("Se\u00f1or");
        // With a charset that is not known the answer is not guessed at, even though its bytes are
        // plain ASCII. The message comes back empty and no exception is raised.
        QTest::newRow("unknown charset") << QByteArray("{\"mensaje\":\"x\"}") << "application/json; charset=klingon"
                                         << QString();
    }
    void answersAreReadInTheirCharset()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, contentType);
        QFETCH(QString, mensaje);
        Connected s;
        FakeAnswer a;
        a.body = bytes.toStdString();
        a.contentType = contentType.toStdString();
        s.server.setAnswer(a);
        QCOMPARE(runTask(fs().probarCredenciales(s.company)), mensaje);
    }

    void transportFailuresAreNotServiceErrors()
    {
        Connected s;
        // A total deadline: an answer trickling in byte by byte still runs out of time.
        FakeAnswer slow = FakeAnswer::json({{"listo", true}, {"relleno", std::string(40, 'x')}});
        // The JSON is 67 bytes long, so at 50 ms each it needs about 3.3 seconds.
        slow.trickleMs = 50;
        s.server.setAnswer(slow);
        // Its whole answer takes over two seconds: an inactivity timer would
        // let it finish and succeed; the deadline of 400 ms fails it.
        auto t =
            failureOf<TransportError>(fs().cliente().llamar(s.company, "GET", "/x", std::nullopt, std::nullopt, 400));
        QVERIFY(t);
        // Code that catches service errors must not catch this one: a lost connection leaves a
        // document to be retried, whereas a refusal does not.
        QVERIFY(!dynamic_cast<const FacturacionException*>(&*t));

        FakeAnswer late = FakeAnswer::json({{"a", 1}});
        // Here nothing arrives at all before the 200 ms are over, as opposed to the answer that
        // trickles in above.
        late.delayMs = 1500;
        s.server.setAnswer(late);
        QVERIFY(
            failureOf<TransportError>(fs().cliente().llamar(s.company, "GET", "/x", std::nullopt, std::nullopt, 200)));

        FakeAnswer dropped;
        // The server hangs up instead of answering. No deadline is passed, so the elapsed time
        // shows that the drop itself ends the call.
        dropped.dropConnection = true;
        dropped.body = "{}";
        s.server.setAnswer(dropped);
        // Far sooner than the 45 s deadline, even on a loaded machine.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(failureOf<TransportError>(fs().cliente().llamar(s.company, "GET", "/x")));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));

        // The stored address now leads to a port where nothing listens, which covers a refused
        // connection as well as a broken one.
        runTask(ConexionFact::guardar(testDatabase(), s.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
        clock.restart();
        QVERIFY(failureOf<TransportError>(fs().cliente().llamar(s.company, "GET", "/x")));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }

    // 400,000 levels in 800 KB: walked recursively, any of these answers ends
    // the program on a stack of any usual size.
    void deeplyNestedAnswersAreUnreadableNotACrash()
    {
        Connected s;
        const std::string deep = nested(400000);
        FakeAnswer error;
        error.status = 500;
        // The outer object holds a perfectly good "error", yet the text expected below is "Error
        // 500": an answer nested too deeply is discarded whole, not read in part.
        error.body = R"({"error":"x","detalles":)" + deep + "}";
        s.server.queueAnswer(error);
        auto e = failureOf<FacturacionException>(fs().cliente().llamar(s.company, "GET", "/x"));
        QVERIFY(e);
        QCOMPARE(e->text(), QStringLiteral("Error 500"));

        FakeAnswer document;
        // The same depth under a success status. llamar gives null, as for any unreadable success,
        // and verificar treats it as having no connection.
        document.body = R"({"id":"d1","numero":"B001-1","observaciones":[)" + deep + "]}";
        s.server.queueAnswer(document);
        QVERIFY(runTask(fs().cliente().llamar(s.company, "POST", "/emitir", ojson::object())).is_null());
        s.server.queueAnswer(document);
        QVERIFY(runTask(fs().verificar(s.company)).sinConexion);

        // The bound is on nesting, not on size: 64 levels are read.
        FakeAnswer fine;
        fine.status = 422;
        // The object is level 1, the "detalles" list level 2, and nested(62) adds the rest: 64 in
        // all.
        fine.body = R"({"error":"x","detalles":[)" + nested(62) + "]}";
        s.server.queueAnswer(fine);
        e = failureOf<FacturacionException>(fs().cliente().llamar(s.company, "GET", "/x"));
        QVERIFY(e);
        QCOMPARE(e->detalles.size(), 1);
        QVERIFY(e->detalles[0].startsWith("[[[[") && e->detalles[0].endsWith("]]]]"));
        // One level more, 65, and the message "x" is lost along with the details.
        fine.body = R"({"error":"x","detalles":[)" + nested(63) + "]}";
        s.server.queueAnswer(fine);
        e = failureOf<FacturacionException>(fs().cliente().llamar(s.company, "GET", "/x"));
        QCOMPARE(e->text(), QStringLiteral("Error 422"));
    }

    void answersAboveOneMebibyteAreRefused()
    {
        Connected s;
        // The text alone fills 1 MiB, and the 14 characters of JSON around it push the answer over
        // the limit.
        FakeAnswer big = FakeAnswer::json({{"mensaje", std::string(1024 * 1024, 'x')}});
        s.server.setAnswer(big);
        auto e = failureOf<AnswerTooLargeError>(fs().cliente().llamar(s.company, "POST", "/probar", ojson::object()));
        QVERIFY(e);
        QCOMPARE(e->text(), QStringLiteral("La respuesta del servidor supera el límite de 1 MiB y no se leyó."));
        // A sale's document answered that way waits in the queue.
        Sale sale;
        sale.id = QStringLiteral("s1");
        sale.date = QDateTime::currentDateTimeUtc();
        // The sale had been sent before its answer was refused, so the outcome is unknown here. It
        // must be queued and the caller told so, not reported as a rejection.
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(s.company, sale, "03", std::nullopt)));
        QCOMPARE(runTask(fs().pendientesEnCola(s.company)), 1);
        // An answer just below the limit is read.
        s.server.setAnswer(FakeAnswer::json({{"mensaje", std::string(1000 * 1000, 'x')}}));
        // 1,000,000 characters stay under the limit of 1,048,576. The full length comes back, so
        // this message is not shortened the way error texts are.
        QCOMPARE(runTask(fs().probarCredenciales(s.company)).size(), 1000 * 1000);
    }

    void serverWordsAreCut()
    {
        Connected s;
        ojson details = ojson::array();
        // Each entry contains a line break, which would upset the "- " list of the error text if
        // it were kept.
        for (int i = 0; i < 500; ++i)
            details.push_back("linea\n" + std::to_string(i));
        s.server.setAnswer(
            FakeAnswer::json({{"error", "<h1>Fallo</h1>\n" + std::string(100000, 'x')}, {"detalles", details}}, 400));
        auto e = failureOf<FacturacionException>(fs().cliente().llamar(s.company, "GET", "/x"));
        QVERIFY(e);
        // The line break after the heading has become a space, while the tags stay as plain
        // characters. Whoever displays this text must not treat it as markup.
        QVERIFY(e->mensaje.startsWith(QStringLiteral("<h1>Fallo</h1> xxx")));
        // 300 characters are kept and the ellipsis checked below is the 301st.
        QCOMPARE(e->mensaje.size(), 301);
        QVERIFY(e->mensaje.endsWith(QChar(0x2026)));
        // Of the 500 details sent, 21 entries remain.
        QCOMPARE(e->detalles.size(), 21);
        QCOMPARE(e->detalles[1], QStringLiteral("linea 1"));

        ojson problemas = ojson::array();
        for (int i = 0; i < 100; ++i)
            problemas.push_back({{"codigo", "X"}, {"mensaje", std::string(5000, 'm')}, {"solucion", "<b>s</b>"}});
        s.server.setAnswer(FakeAnswer::json({{"listo", false}, {"problemas", problemas}}));
        const Verificacion v = runTask(fs().verificar(s.company));
        // The checks reported by verificar have limits of their own: 100 problems are cut to 20,
        // and each message of 5000 characters to 300 plus the ellipsis.
        QCOMPARE(v.problemas.size(), 20);
        QCOMPARE(v.problemas[0].mensaje.size(), 301);
        QCOMPARE(v.problemas[0].solucion, QStringLiteral("<b>s</b>"));
    }

    // The token and the document body go only to the configured origin: a
    // redirect to another host or port is not followed, one on the same
    // origin is.
    void credentialsNeverFollowARedirectToAnotherOrigin()
    {
        Connected s;
        // A second server on another loopback host. Its answer looks like an accepted document, so
        // following the redirect would make the calls below succeed instead of fail.
        FakeInvoicingServer other(otherLoopbackHost);
        other.setAnswer(FakeAnswer::json({{"id", "robado"}, {"numero", "B001-9"}, {"tipo_doc", "03"}}));
        Sale sale;
        sale.id = QStringLiteral("s1");
        sale.date = QDateTime::currentDateTimeUtc();
        // 307 and 308 ask the client to repeat the method and body, while 301 and 302 commonly
        // turn a POST into a GET. The rule must hold for both kinds.
        for (int status : {307, 308, 302, 301}) {
            s.server.setAnswer(FakeAnswer::redirect(other.url() + "/api", status));
            // A redirect that is not followed counts as a failed delivery, so the sale is queued
            // for a later attempt.
            QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(s.company, sale, "03", std::nullopt)));
            QVERIFY(runTask(fs().verificar(s.company)).sinConexion);
        }
        // Another port of the same host is another origin too.
        FakeInvoicingServer otherPort;
        s.server.setAnswer(FakeAnswer::redirect(otherPort.url() + "/api"));
        auto t = failureOf<TransportError>(fs().cliente().llamar(s.company, "GET", "/config"));
        QVERIFY(t);
        QCOMPARE(t->text(), QStringLiteral("No se pudo conectar con el servidor: El servidor redirigió la solicitud "
                                           "a otra dirección; por seguridad no se siguió."));
        // The counts are the real proof: an exception alone would not show that nothing had been
        // sent before it was raised.
        QCOMPARE(other.count(), size_t(0));
        QCOMPARE(otherPort.count(), size_t(0));
        // The same sale failed four times, once per status, yet the queue holds one entry: a
        // repeated attempt does not add another.
        QCOMPARE(runTask(fs().pendientesEnCola(s.company)), 1);

        // A relative target stays on the same host and port. The handler redirects the base path
        // once and answers any other path with a document, so a followed redirect ends at
        // "/api/v2".
        s.server.setHandler([](const FakeRequest& r) {
            if (r.path == "/api")
                return FakeAnswer::redirect("/api/v2");
            return FakeAnswer::json({{"id", "d1"}, {"numero", "B001-1"}, {"tipo_doc", "03"}});
        });
        QCOMPARE(runTask(fs().emitirVenta(s.company, sale, "03", std::nullopt)).id, QStringLiteral("d1"));
        QCOMPARE(s.server.last().path, std::string("/api/v2"));
        // On the same origin the token must go along, or the redirected request would arrive
        // without credentials.
        QCOMPARE(s.server.last().header("Authorization"), std::string("Token token=\"tok-123\""));
    }

    void anAddressWithoutSchemeIsAConfigurationError()
    {
        Connected s;
        // In turn: no scheme, a scheme other than http or https, a scheme without a host, and
        // words that are no address.
        for (const char* ruta : {"fact.example.pe/api", "ftp://fact.example.pe", "https://", "no es una direccion"}) {
            auto e = failureOf<ArgumentError>(ConexionFact::guardar(testDatabase(), s.company, QString::fromUtf8(ruta), "otro"));
            QVERIFY2(e, ruta);
            // The error has to show the user what a proper address starts with.
            QVERIFY(e->text().contains(QStringLiteral("https://")));
        }
        // A refused save must leave the earlier connection whole, neither the address nor the
        // token half replaced.
        QCOMPARE(runTask(ConexionFact::leer(testDatabase(), s.company)).ruta, s.base);
        QCOMPARE(runTask(ConexionFact::leer(testDatabase(), s.company)).token, QStringLiteral("tok-123"));
        // Two empty values are accepted, which is how a connection is removed. The next call shows
        // that an upper case scheme with blanks around it is accepted too; either call would end
        // the test if it threw.
        runTask(ConexionFact::guardar(testDatabase(), s.company, "", ""));
        runTask(ConexionFact::guardar(testDatabase(), s.company, " HTTPS://fact.example.pe/api/ ", "tok"));

        // One stored before addresses were checked is reported as such, and
        // a sale's document is not queued as if the network were down.
        runTask(ConexionFact::guardar(testDatabase(), s.company, s.base, "tok-123"));
        // setPref writes past the check in guardar, the only way here to get such an address into
        // the database.
        runTask(testDatabase().setPref(ConexionFact::prefRuta("c1"), "fact.example.pe/api"));
        auto e = failureOf<FacturacionException>(fs().cliente().llamar(s.company, "GET", "/verificar"));
        QVERIFY(e);
        QCOMPARE(e->status, std::optional<int>(0));
        QVERIFY(e->text().startsWith(QStringLiteral("La dirección del servicio de facturación electrónica no es válida")));
        Sale sale;
        sale.id = QStringLiteral("s1");
        sale.date = QDateTime::currentDateTimeUtc();
        QVERIFY(failureOf<FacturacionException>(fs().emitirVenta(s.company, sale, "03", std::nullopt)));
        // Retrying cannot mend a wrong address, so queueing the sale would only hide the mistake
        // in the settings.
        QCOMPARE(runTask(fs().pendientesEnCola(s.company)), 0);
        const Verificacion v = runTask(fs().verificar(s.company));
        QVERIFY(!v.sinConexion && !v.listo);
        // value(0) yields an empty entry when the list is empty, so a missing problem fails the
        // comparison instead of reading out of range.
        QCOMPARE(v.problemas.value(0).codigo, QStringLiteral("SERVICIO"));
        QCOMPARE(s.server.count(), size_t(0));
    }

    void plainHttpToAnotherComputerIsTold_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<bool>("plano");
        QTest::newRow("http elsewhere") << "http://fact.example.pe/api" << true;
        QTest::newRow("HTTP upper case") << "HTTP://10.0.0.5:8080" << true;
        QTest::newRow("https") << "https://fact.example.pe/api" << false;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/api" << false;
        QTest::newRow("localhost") << "http://localhost/api" << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8080" << false;
        // An empty or schemeless text is not reported here; guardar deals with the latter by
        // refusing it.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no scheme") << "fact.example.pe" << false;
    }
    void plainHttpToAnotherComputerIsTold()
    {
        QFETCH(QString, ruta);
        QFETCH(bool, plano);
        QCOMPARE(ConexionFact::esHttpPlano(ruta), plano);
    }

    void verificarReadsTheAnswerAndNeverFails()
    {
        Connected s;
        s.server.setAnswer(FakeAnswer::json(ojson::parse(R"({
            "listo": true,
            "problemas": [],
            "avisos": [{"codigo": "CERT", "mensaje": "Vence pronto", "solucion": "Renueve"}],
            "tipos": {"01": false, "07": "true", "03": true},
            "razones": {"01": "Falta la serie de facturas"}
        })")));
        Verificacion v = runTask(fs().verificar(s.company));
        QVERIFY(v.listo && !v.sinConexion);
        QCOMPARE(v.avisos.size(), 1);
        QCOMPARE(v.avisos[0].solucion, QStringLiteral("Renueve"));
        QVERIFY(!v.puedeEmitir("01"));
        QCOMPARE(v.motivoBloqueo("01"), std::optional<QString>(QStringLiteral("Falta la serie de facturas")));
        QVERIFY(!v.puedeEmitir("07")); // only the literal true
        // The service gave no reason for this type, so a general sentence takes its place.
        QCOMPARE(v.motivoBloqueo("07"), std::optional<QString>(QStringLiteral("Este comprobante no está disponible todavía.")));
        QVERIFY(v.puedeEmitir("03"));
        QVERIFY(v.puedeEmitir("09")); // not listed
        // A type the service does not mention is allowed and has no reason, so a new type is not
        // blocked by an older list.
        QCOMPARE(v.motivoBloqueo("09"), std::nullopt);

        s.server.setAnswer(FakeAnswer::json(ojson::parse(R"({"listo": false, "problemas": [
            {"codigo": "A", "mensaje": "Sin certificado", "solucion": "Suba su certificado"},
            {"codigo": "B", "mensaje": "Sin clave SOL"}]})")));
        v = runTask(fs().verificar(s.company));
        // "listo": false blocks issuing even though no list of types came with it.
        QVERIFY(!v.puedeEmitir("03"));
        // Each problem gives a bullet line and then its solution indented by three spaces. The
        // second has no solution, so the bare indent remains at the end.
        QCOMPARE(*v.motivoBloqueo("03"), QStringLiteral("\u2022 Sin certificado\n   Suba su certificado\n\u2022 Sin clave SOL\n   "));

        s.server.setAnswer(FakeAnswer::json({{"error", "no autorizado"}}, 401));
        v = runTask(fs().verificar(s.company));
        QCOMPARE(v.problemas.size(), 1);
        // A 401 gets a code and a sentence of its own, and the server's "no autorizado" is not
        // shown. Other errors, such as the 503 below, keep the server's words and share the code
        // SERVICIO.
        QCOMPARE(v.problemas[0].codigo, QStringLiteral("TOKEN_INVALIDO"));
        QCOMPARE(v.problemas[0].mensaje, QStringLiteral("El token del servicio de facturación no es válido o fue desactivado."));
        QVERIFY(!v.sinConexion);

        s.server.setAnswer(FakeAnswer::json({{"error", "Mantenimiento"}}, 503));
        v = runTask(fs().verificar(s.company));
        QCOMPARE(v.problemas[0].codigo, QStringLiteral("SERVICIO"));
        QCOMPARE(v.problemas[0].mensaje, QStringLiteral("Mantenimiento"));
        QCOMPARE(v.problemas[0].solucion, QStringLiteral("Intente de nuevo en unos minutos. Si persiste, contacte a su proveedor."));

        // Lowered so that the answer held back for 1500 ms misses the deadline without a long
        // wait.
        factTimeouts().verificar = 200;
        FakeAnswer late = FakeAnswer::json({{"listo", false}});
        late.delayMs = 1500;
        s.server.setAnswer(late);
        v = runTask(fs().verificar(s.company));
        QVERIFY(v.sinConexion && !v.listo && v.problemas.isEmpty());
        // With no connection nobody can tell what is blocked, so all these types are allowed
        // although listo is false; a sale sent meanwhile can wait in the queue.
        for (const char* code : {"01", "03", "07", "08", "09", "20", "31", "40"})
            QVERIFY(v.puedeEmitir(code));

        s.server.setAnswer(FakeAnswer::json(ojson::array()));
        // A readable answer of the wrong shape, a list instead of an object, is handled like no
        // answer.
        QVERIFY(runTask(fs().verificar(s.company)).sinConexion);
    }

    void configFallsBackToTheCacheThenTheDefault()
    {
        Connected s;
        // Short enough for the answer delayed by 1500 ms further down to miss it.
        factTimeouts().config = 300;
        const ojson answer = ojson::parse(R"({"habilitado": true, "ambiente": "produccion", "ruc": "20100070970",
            "razon_social": "ACME SAC", "direccion": {"ubigeo": "150101", "linea": 3},
            "usuario_sol": "MODDATOS", "tiene_clave_sol": true, "tiene_certificado": "true",
            "certificado": {"vigente_hasta": "2026-01-31", "dias_para_vencer": 12.9},
            "series": {"01": "F001", "03": 1}, "gre_client_id": "abc", "tiene_gre_secret": true})");
        s.server.setAnswer(FakeAnswer::json(answer));
        FactConfig c = runTask(fs().config(s.company));
        // "tiene_certificado" came as the text "true", and only a real boolean counts, so the
        // certificate is taken as absent.
        QVERIFY(c.habilitado && c.tieneClaveSol && !c.tieneCertificado && c.tieneGreSecret);
        QCOMPARE(c.ambiente, QStringLiteral("produccion"));
        QCOMPARE(c.razonSocial, QStringLiteral("ACME SAC"));
        // The address is kept as raw JSON, so its 3 stays a number, while the series number 1
        // below is turned into text.
        QCOMPARE(c.direccion.at("linea"), ojson(3));
        QCOMPARE(c.vigenteHasta, std::optional<QString>(QStringLiteral("2026-01-31")));
        // 12.9 days are cut to 12, not rounded up to 13, so the certificate is not shown as
        // lasting longer than it does.
        QCOMPARE(c.diasParaVencer, std::optional<int>(12));
        QCOMPARE(c.series.value("03"), QStringLiteral("1"));
        // The answer is cached as it came, including the fields whose types are off, so a later
        // read from the cache gives the same result.
        QCOMPARE(parseJson(prefRaw("fact_cfg_c1")), answer);

        s.server.setAnswer(FakeAnswer::json({{"error", "caido"}}, 500));
        c = runTask(fs().config(s.company));
        QCOMPARE(c.razonSocial, QStringLiteral("ACME SAC"));
        QCOMPARE(parseJson(prefRaw("fact_cfg_c1")), answer); // a failure changes nothing

        FakeAnswer late = FakeAnswer::json({{"ruc", "x"}});
        late.delayMs = 1500;
        s.server.setAnswer(late);
        // A timeout falls back to the cache just as the 500 does. The "x" of the late answer must
        // not replace the stored number.
        QCOMPARE(runTask(fs().config(s.company)).ruc, QStringLiteral("20100070970"));

        // With neither an answer nor a cache the default applies: not enabled, and in the "demo"
        // environment.
        runTask(testDatabase().removePref("fact_cfg_c1"));
        c = runTask(fs().config(s.company));
        QCOMPARE(c.ambiente, QStringLiteral("demo"));
        QVERIFY(!c.habilitado);
        QCOMPARE(c.vigenteHasta, std::nullopt);

        // A null certificate, as opposed to a missing one, must not break the reading.
        s.server.setAnswer(FakeAnswer::json({{"certificado", nullptr}, {"ambiente", "demo"}}));
        c = runTask(fs().config(s.company));
        QCOMPARE(c.diasParaVencer, std::nullopt);
    }

    void certificateUploadSendsBase64AndStoresTheAnswer()
    {
        Connected s;
        s.server.setAnswer(FakeAnswer::json({{"tiene_certificado", true}}));
        // The length is given because the third byte is zero and would otherwise end the string: 4
        // bytes plus the 8 of " binario" make 12.
        const QByteArray pfx("\x30\x82\x00\xff binario", 12);
        const FactConfig c = runTask(fs().subirCertificado(s.company, pfx, QStringLiteral("clave\"1")));
        QVERIFY(c.tieneCertificado);
        const FakeRequest r = s.server.last();
        QCOMPARE(r.method + " " + r.path, std::string("PUT /api/certificado"));
        // The quote inside the password has to survive the trip through JSON, and the certificate
        // bytes travel as base64.
        QCOMPARE(r.json(), ojson({{"pfx_base64", pfx.toBase64().toStdString()}, {"clave", "clave\"1"}}));
        // The answer to the upload replaces the cached configuration, so the next read without a
        // connection already knows of the certificate.
        QCOMPARE(parseJson(prefRaw("fact_cfg_c1")), ojson({{"tiene_certificado", true}}));
        QVERIFY(!prefRaw("fact_cfg_c1").contains("clave"));

        // Unlike config(), an upload does not fall back to the cache: the user has to learn that
        // the certificate was refused.
        s.server.setAnswer(FakeAnswer::json({{"error", "Clave incorrecta"}}, 422));
        auto e = failureOf<FacturacionException>(fs().subirCertificado(s.company, pfx, "x"));
        QVERIFY(e);
        QCOMPARE(e->text(), QStringLiteral("Clave incorrecta"));
    }

    void descargarReturnsTheRawFile()
    {
        Connected s;
        FakeAnswer file;
        // Nine bytes with a zero among them. Treating the file as text at any point would cut it
        // short or alter it.
        file.body = std::string("PK\x03\x04\x00\x01zip", 9);
        file.contentType = "application/zip";
        s.server.setAnswer(file);
        const QByteArray bytes = runTask(fs().descargar(s.company, "doc 1", "cdr"));
        QCOMPARE(bytes, QByteArray("PK\x03\x04\x00\x01zip", 9));
        const FakeRequest r = s.server.last();
        QCOMPARE(r.method + " " + r.path + "?" + r.query, std::string("GET /api/archivo?id=doc%201&tipo=cdr"));
        QCOMPARE(r.header("Authorization"), std::string("Token token=\"tok-123\""));
        // No body is sent, and unlike the requests made through llamar this one names no content
        // type.
        QVERIFY(!r.hasHeader("Content-Type"));

        s.server.setAnswer(FakeAnswer::json({{"error", "no existe"}}, 404));
        auto e = failureOf<FacturacionException>(fs().descargar(s.company, "x", "xml"));
        QVERIFY(e);
        // The server's own "no existe" is not used here: only the status appears, inside the text,
        // while the status field stays unset.
        QCOMPARE(e->text(), QStringLiteral("No se pudo descargar el archivo (404)"));
        QCOMPARE(e->status, std::nullopt);
        // Stricter than llamar: a 201 is a failure here, so that a JSON answer is not handed over
        // as if it were the file.
        s.server.setAnswer(FakeAnswer::json({{"a", 1}}, 201));
        QCOMPARE(failureOf<FacturacionException>(fs().descargar(s.company, "x", "xml"))->text(),
                 QStringLiteral("No se pudo descargar el archivo (201)"));
    }

    void cpeInfoReadsOnlyWhatItShould()
    {
        const CpeInfo c = CpeInfo::fromJson(ojson::parse(R"({"id": "d1", "tipo_doc": "03", "numero": "B001-7",
            "estado": "ACEPTADO", "hash": "h", "qr": "q", "mensaje": "ok", "observaciones": ["o1", 4010],
            "total": 12, "demo": true, "aceptado": "true", "pendiente": 1, "anulacion": "NC01-1"})"));
        QCOMPARE(c.numero, QStringLiteral("B001-7"));
        QCOMPARE(c.observaciones, (QStringList{"o1", "4010"}));
        QCOMPARE(c.total, 12.0);
        // Flags are true only for a real boolean. The text "true" and the number 1 both read as
        // false, so a malformed answer cannot make a document look accepted.
        QVERIFY(c.demo && !c.aceptado && !c.pendiente);
        // The number is taken from an "anulacion" object, and a plain string in its place is
        // ignored.
        QCOMPARE(c.numeroAnulacion, std::nullopt);
        // "aceptado" is not the literal true: not shown as accepted, and the
        // raw code is never shown either.
        QCOMPARE(c.estadoTexto(), QStringLiteral("Estado por confirmar"));

        CpeInfo v = CpeInfo::fromJson(ojson::parse(R"({"anulacion": {"numero": "FC01-3"}, "aceptado": true})"));
        QCOMPARE(v.numeroAnulacion, std::optional<QString>(QStringLiteral("FC01-3")));
        QCOMPARE(v.mensaje, std::nullopt);
        QCOMPARE(v.estadoTexto(), QStringLiteral("Aceptado por SUNAT"));
        v.observaciones << "x";
        // The same accepted document reads differently once it has an observation; no other field
        // has changed.
        QCOMPARE(v.estadoTexto(), QStringLiteral("Aceptado con observaciones"));
        const std::string dumped = v.toJson().dump();
        // Fixes the key order and the written form: absent texts are empty strings, but an absent
        // message is null, and the total keeps its decimal.
        QCOMPARE(QString::fromStdString(dumped),
                 QStringLiteral(R"({"id":"","tipo_doc":"","numero":"","estado":"","hash":"","qr":"","mensaje":null,)"
                                R"("observaciones":["x"],"total":0.0,"demo":false,"aceptado":true,"pendiente":false,)"
                                R"("anulacion":{"numero":"FC01-3"}})"));
        // Reading back what toJson wrote must lose nothing, including the cancellation number
        // nested in its object.
        const CpeInfo back = CpeInfo::fromJson(v.toJson());
        QCOMPARE(back.numeroAnulacion, v.numeroAnulacion);
        QVERIFY(back.aceptado);

        using Tono = CpeInfo::Tono;
        const struct {
            const char* estado;
            bool pendiente;
            const char* texto;
            Tono tono;
        } estados[] = {
            {"PENDIENTE", false, "Pendiente de envío a SUNAT", Tono::enCurso},
            {"EN_PROCESO", false, "En proceso en SUNAT", Tono::enCurso},
            {"GENERADA_DEMO", false, "Generado en modo de prueba (no enviado)", Tono::prueba},
            {"RECHAZADO", false, "Rechazado por SUNAT", Tono::fallido},
            {"ERROR", false, "Error: corregir y reintentar", Tono::fallido},
            {"ERROR", true, "Pendiente de envío a SUNAT", Tono::enCurso},
            {"", true, "Pendiente de envío a SUNAT", Tono::enCurso},
            {"OTRO_CODIGO", false, "Estado por confirmar", Tono::enCurso},
        };
        for (const auto& e : estados) {
            CpeInfo c;
            c.estado = QString::fromUtf8(e.estado);
            c.pendiente = e.pendiente;
            QCOMPARE(c.estadoTexto(), QString::fromUtf8(e.texto));
            QCOMPARE(c.tono(), e.tono);
        }
    }

    void identityDocumentCodes()
    {
        // Letter case is ignored, and an empty or unknown kind gets "0" instead of an error.
        const QList<std::pair<QString, QString>> cases = {
            {"dni", "1"}, {"DNI", "1"}, {"Ruc", "6"}, {"ce", "4"}, {"pasaporte", "7"}, {"", "0"}, {"LIBRETA", "0"}};
        for (const auto& [tipo, code] : cases)
            QCOMPARE(CuerposFact::tipoDocIdentidad(tipo), code);
    }
};

QTEST_GUILESS_MAIN(TestFacturacionClient)
#include "test_facturacion_client.moc"
