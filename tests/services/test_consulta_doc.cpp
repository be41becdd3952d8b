/*
 * Checks the lookup of a Peruvian tax number (RUC) or identity number (DNI), from the format check
 * to the resulting DatosDoc. A valid number goes first to the company's invoicing service when a
 * connection is stored, and after a failure or a temporary answer to the public service named by
 * KALMORA_LOOKUP_URL. The tests build a Lookup with two local fake servers, set their answers, run
 * the lookup to its end, then compare the result and the request counts. The environment variables
 * and ConsultaDoc::timeouts() are shared by the whole process, so the fixture and init() put them
 * back between tests.
 */
#include "services/invoicing/conexion_fact.h"
#include "services/lookup/consulta_doc.h"
#include "support/fake_invoicing_server.h"
#include "support/test_env.h"

#include <QtTest>

using ojson = nlohmann::ordered_json;

namespace {

// A database, the company's invoicing service and the public lookup service.
struct Lookup {
    // Declared first, so it is built before the constructor body uses testDatabase() and destroyed
    // after the two servers.
    OpenDatabase db;
    FakeInvoicingServer fact;
    FakeInvoicingServer publica;
    Company company;

    // With connected false no connection is saved, so the invoicing server runs but the lookup has
    // no way to it.
    explicit Lookup(bool connected)
    {
        // The id is set before guardar() is handed the company, because the connection is saved
        // for that company.
        company.id = QStringLiteral("c1");
        if (connected)
            runTask(ConexionFact::guardar(testDatabase(), company, fact.url() + "/api", "tok-9"));
        // The trailing slash is deliberate input: the request path checked later is still
        // "/v1/dni", with a single slash.
        qputenv("KALMORA_LOOKUP_URL", (publica.url() + "/").toUtf8());
    }
    // The variable outlives the fixture unless removed, and the next test would then ask a server
    // that is gone.
    ~Lookup() { qunsetenv("KALMORA_LOOKUP_URL"); }
};

// A public answer with blanks around the name and the address, so that trimming shows in the
// result. ACTIVO with HABIDO is the pair that gives no warning.
const ojson acme = {{"nombre", "  ACME SAC "}, {"direccion", " Av. Lima 1 "}, {"ubigeo", "150101"},
                    {"departamento", "LIMA"}, {"provincia", "LIMA"}, {"distrito", "LIMA"},
                    {"estado", "ACTIVO"}, {"condicion", "HABIDO"}};

} // namespace

class TestConsultaDoc : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and data row, so a limit shortened to 300 by one
    // test does not reach the next.
    void init() { ConsultaDoc::timeouts() = ConsultaTimeouts{}; }

    // The remainders in the row names are those of the weighted digit sum divided by 11. For
    // 2010000005 the weights 5,4,3,2,7,6,5,4,3,2 give 10 + 3 + 10 = 23, remainder 1; 11 - 1 = 10
    // is written as 0. Remainder 0 gives 11, written as 1, and remainder 5 gives plain 6.
    void rucCheckDigit_data()
    {
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<bool>("valid");
        QTest::newRow("remainder 1 needs 0") << "20100000050" << true;
        QTest::newRow("remainder 1 with 1") << "20100000051" << false;
        QTest::newRow("remainder 0 needs 1") << "20100000131" << true;
        QTest::newRow("remainder 0 with 0") << "20100000130" << false;
        QTest::newRow("remainder 2 needs 9") << "20100000009" << true;
        QTest::newRow("remainder 2 with 0") << "20100000000" << false;
        QTest::newRow("remainder 5 needs 6") << "20100000076" << true;
        QTest::newRow("a real one") << "20100070970" << true;
        QTest::newRow("prefix 10") << "10123456781" << true;
        QTest::newRow("prefix 15") << "15123456782" << true;
        QTest::newRow("prefix 16") << "16123456789" << true;
        QTest::newRow("prefix 17") << "17123456785" << true;
        // The check digit is right here (sum 147, remainder 4, digit 7), so the refusal can come
        // from the prefix alone.
        QTest::newRow("prefix 11, right digit") << "11123456787" << false;
        QTest::newRow("10 digits") << "2010007097" << false;
        QTest::newRow("12 digits") << "201000709700" << false;
        QTest::newRow("a letter") << "2010007O970" << false;
        QTest::newRow("blanks") << " 20100070970" << false;
        // These are digits to Unicode, so a check built on QChar::isDigit() would let them
        // through; ASCII digits are required.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("20\u0661\u0660\u0660\u0660\u0667\u0660\u0669\u0667\u0660") << false;
        QTest::newRow("empty") << "" << false;
    }
    void rucCheckDigit()
    {
        QFETCH(QString, ruc);
        QFETCH(bool, valid);
        QCOMPARE(rucValidoPe(ruc), valid);
    }

    // Validation comes before either service is asked. The fixture is connected on purpose: both
    // servers could answer, so their zero counts show that the number itself stopped the lookup.
    void invalidNumbersAreRefusedWithoutRequest()
    {
        Lookup l(true);
        DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070971"));
        QVERIFY(!d.encontrado && !d.temporal);
        QCOMPARE(d.motivo, std::optional<QString>("RUC inválido"));
        // A refused number is not echoed back: type and number stay empty, unlike in a successful
        // result.
        QVERIFY(d.tipo.isEmpty() && d.numero.isEmpty());
        // This number passes the check digit and fails by its prefix, and the reason given is the
        // same.
        QCOMPARE(runTask(ConsultaDoc::ruc(testDatabase(), l.company, "11123456787")).motivo, std::optional<QString>("RUC inválido"));
        QCOMPARE(runTask(ConsultaDoc::dni(testDatabase(), l.company, "1234567")).motivo,
                 std::optional<QString>("DNI inválido (8 dígitos)"));
        QCOMPARE(runTask(ConsultaDoc::dni(testDatabase(), l.company, "1234567a")).motivo,
                 std::optional<QString>("DNI inválido (8 dígitos)"));
        QCOMPARE(l.fact.count() + l.publica.count(), size_t(0));
    }

    void withoutConnectionThePublicServiceIsAsked()
    {
        Lookup l(false);
        l.publica.setAnswer(FakeAnswer::json({{"nombre", " JUAN PEREZ "}, {"estado", "BAJA"}}));
        // The blanks around the number are removed before the length is checked; d.numero and the
        // query below carry the eight digits alone.
        const DatosDoc d = runTask(ConsultaDoc::dni(testDatabase(), l.company, "  12345678 "));
        QVERIFY(d.encontrado);
        QCOMPARE(d.tipo, QStringLiteral("dni"));
        QCOMPARE(d.numero, QStringLiteral("12345678"));
        QCOMPARE(d.nombre, QStringLiteral("JUAN PEREZ"));
        QCOMPARE(d.advertencia, std::nullopt); // never for a DNI
        QCOMPARE(d.motivo, std::nullopt);
        QCOMPARE(l.fact.count(), size_t(0));
        const FakeRequest r = l.publica.last();
        // Pins the whole request line, since the number travels as a query parameter here and as
        // part of the path at the invoicing service.
        QCOMPARE(r.method + " " + r.path + "?" + r.query, std::string("GET /v1/dni?numero=12345678"));
        // No KALMORA_LOOKUP_TOKEN is set in this test, so the request carries no credentials.
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("Content-Type"));
    }

    // Two answers that both end the lookup at the invoicing service: a document found, and a final
    // "not found" with temporal false. The public server's count stays at 0 through both.
    void theInvoicingServiceComesFirst()
    {
        Lookup l(true);
        l.fact.setAnswer(FakeAnswer::json({{"encontrado", true}, {"tipo", "ruc"}, {"numero", "20100070970"},
                                           {"nombre", " ACME "}, {"direccion", " Jr. X "}, {"ubigeo", "150101"},
                                           {"advertencia", "No habido"}}));
        DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        QVERIFY(d.encontrado);
        QCOMPARE(d.nombre, QStringLiteral("ACME"));
        QCOMPARE(d.direccion, QStringLiteral("Jr. X"));
        // The answer has no departamento, and the missing field becomes an empty string instead of
        // an error.
        QCOMPARE(d.departamento, QString());
        // The warning is taken as the invoicing service words it; estado and condicion are not in
        // this answer.
        QCOMPARE(d.advertencia, std::optional<QString>("No habido"));
        const FakeRequest r = l.fact.last();
        QCOMPARE(r.method + " " + r.path, std::string("GET /api/consulta/ruc/20100070970"));
        QCOMPARE(r.header("Authorization"), std::string("Token token=\"tok-9\""));
        QCOMPARE(l.publica.count(), size_t(0));

        // Not found for good: its own reason, the public service is not asked.
        l.fact.setAnswer(FakeAnswer::json({{"encontrado", false}, {"temporal", false}, {"motivo", "No existe en SUNAT"}}));
        d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        QCOMPARE(d.motivo, std::optional<QString>("No existe en SUNAT"));
        QCOMPARE(l.publica.count(), size_t(0));
    }

    // Four ways in which the invoicing service gives no final answer. The time-out row holds a
    // valid answer that comes after 1500 ms, so its name "TARDE" would appear in the result if the
    // limit were not kept.
    void theInvoicingServiceFailingPassesToThePublicOne_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("temporary") << 200 << R"({"encontrado":false,"temporal":true,"motivo":"SUNAT caido"})" << 0;
        QTest::newRow("error status") << 500 << R"({"error":"x"})" << 0;
        QTest::newRow("not json") << 200 << "<html>" << 0;
        QTest::newRow("time-out") << 200 << R"({"encontrado":true,"nombre":"TARDE"})" << 1500;
    }
    void theInvoicingServiceFailingPassesToThePublicOne()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, delayMs);
        Lookup l(true);
        // Applies to the rows without a delay too; those answer at once and fail for their own
        // reason.
        ConsultaDoc::timeouts().facturacion = 300;
        FakeAnswer a;
        a.status = status;
        a.body = body.toStdString();
        a.delayMs = delayMs;
        l.fact.setAnswer(a);
        l.publica.setAnswer(FakeAnswer::json(acme));
        const DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        QVERIFY(d.encontrado);
        // The name shows which service answered, because acme is served by the public one alone.
        QCOMPARE(d.nombre, QStringLiteral("ACME SAC"));
        QCOMPARE(d.direccion, QStringLiteral("Av. Lima 1"));
        QCOMPARE(d.ubigeo, QStringLiteral("150101"));
        QCOMPARE(d.distrito, QStringLiteral("LIMA"));
        QCOMPARE(d.advertencia, std::nullopt);
        // One request to each service: the failed one is not tried again before moving on.
        QCOMPARE(l.fact.count(), size_t(1));
        QCOMPARE(l.publica.count(), size_t(1));
    }

    // The rows split into final and temporary results. 404 and 422 mean that the document does not
    // exist, while 500 or an unreadable body says nothing about the document and leaves temporal
    // true. A null motivo stands for a result without a reason.
    void publicAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("encontrado");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<bool>("temporal");
        QTest::newRow("404") << 404 << "{}" << false << "No se encontró el documento" << false;
        QTest::newRow("422") << 422 << "{}" << false << "No se encontró el documento" << false;
        QTest::newRow("500") << 500 << "{}" << false << "No se pudo consultar ahora (revise su internet)" << true;
        QTest::newRow("unreadable") << 200 << "nope" << false << "No se pudo consultar ahora (revise su internet)" << true;
        // A blank name counts as not found even with status 200, here without a reason and without
        // the temporary flag.
        QTest::newRow("empty name") << 200 << R"({"nombre":"  ","estado":"BAJA"})" << false << QString() << false;
    }
    void publicAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, encontrado);
        QFETCH(QString, motivo);
        QFETCH(bool, temporal);
        Lookup l(false);
        FakeAnswer a;
        a.status = status;
        a.body = body.toStdString();
        l.publica.setAnswer(a);
        const DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        QCOMPARE(d.encontrado, encontrado);
        // A null QString in the table is turned into nullopt, so that "no reason" is told apart
        // from an empty text.
        QCOMPARE(d.motivo, motivo.isNull() ? std::nullopt : std::optional<QString>(motivo));
        QCOMPARE(d.temporal, temporal);
    }

    void rucStatusWarnings_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("condicion");
        QTest::addColumn<QString>("advertencia");
        QTest::newRow("activo habido") << "ACTIVO" << "HABIDO" << QString();
        QTest::newRow("activo, no condicion") << "ACTIVO" << "" << QString();
        QTest::newRow("nothing") << QString() << QString() << QString();
        QTest::newRow("baja") << "BAJA DE OFICIO" << "HABIDO" << "El RUC figura como BAJA DE OFICIO / HABIDO en SUNAT";
        QTest::newRow("no habido") << "ACTIVO" << "NO HABIDO" << "El RUC figura como ACTIVO / NO HABIDO en SUNAT";
        // The comparison is case-sensitive, and the warning repeats the state as it was received.
        QTest::newRow("lower case is not ACTIVO") << "activo" << "" << "El RUC figura como activo /  en SUNAT";
    }
    void rucStatusWarnings()
    {
        QFETCH(QString, estado);
        QFETCH(QString, condicion);
        QFETCH(QString, advertencia);
        ojson answer = {{"nombre", "ACME"}};
        // A null column leaves the key out of the answer, which tests a missing field and not an
        // empty one.
        if (!estado.isNull())
            answer["estado"] = estado.toStdString();
        if (!condicion.isNull())
            answer["condicion"] = condicion.toStdString();
        // Builds the result straight from the JSON, with no server or database, because the
        // warning depends on the answer and the document type.
        const DatosDoc d = DatosDoc::deProveedor(answer, "ruc", "20100070970");
        QVERIFY(d.encontrado);
        QCOMPARE(d.advertencia, advertencia.isNull() ? std::nullopt : std::optional<QString>(advertencia));
        // The same answer read as a DNI gives no warning, whatever the state fields hold.
        QCOMPARE(DatosDoc::deProveedor(answer, "dni", "12345678").advertencia, std::nullopt);
    }

    void withNoPublicServiceTheResultIsTemporary()
    {
        Lookup l(true);
        // Removed after the fixture is built, since its constructor sets the variable.
        qunsetenv("KALMORA_LOOKUP_URL");
        l.fact.setAnswer(FakeAnswer::json({{"encontrado", false}, {"temporal", true}}));
        const DatosDoc d = runTask(ConsultaDoc::dni(testDatabase(), l.company, "12345678"));
        QVERIFY(!d.encontrado && d.temporal);
        QCOMPARE(d.motivo, std::optional<QString>("No se pudo consultar ahora (revise su internet)"));
        QCOMPARE(l.fact.count(), size_t(1));
        QCOMPARE(l.publica.count(), size_t(0));
    }

    // With no connection and no address nothing is sent, and temporal stays false: this outcome is
    // kept apart from a failed request.
    void withNeitherServiceTheLookupSaysItIsNotConfigured()
    {
        Lookup l(false);
        qunsetenv("KALMORA_LOOKUP_URL");
        const DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        QVERIFY(!d.encontrado && !d.temporal);
        QCOMPARE(d.motivo,
                 std::optional<QString>("El servicio de consulta de RUC/DNI no está configurado en este equipo."));
        QCOMPARE(l.fact.count() + l.publica.count(), size_t(0));
    }

    // 400,000 levels in 800 KB: walked recursively, either answer would end
    // the program.
    void deeplyNestedAnswersAreUnreadableNotACrash()
    {
        Lookup l(true);
        const std::string deep = std::string(400000, '[') + std::string(400000, ']');
        FakeAnswer a;
        // The nesting sits in the name's value inside an otherwise normal object, so the reader
        // meets it after a valid beginning.
        a.body = R"({"encontrado":true,"nombre":)" + deep + "}";
        l.fact.setAnswer(a);
        l.publica.setAnswer(a);
        const DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        QVERIFY(!d.encontrado && d.temporal);
        // The invoicing answer fails first and passes the lookup on, so the public answer is put
        // through the same depth.
        QCOMPARE(l.fact.count(), size_t(1));
        QCOMPARE(l.publica.count(), size_t(1));
    }

    // First a plain answer shows the token in the header, then a redirect to another host must end
    // in a failed lookup with nothing sent there.
    void theLookupTokenGoesAsABearerAndThenNoRedirectIsFollowed()
    {
        Lookup l(false);
        qputenv("KALMORA_LOOKUP_TOKEN", "pub-tok-7");
        l.publica.setAnswer(FakeAnswer::json({{"nombre", "JUAN PEREZ"}}));
        QVERIFY(runTask(ConsultaDoc::dni(testDatabase(), l.company, "12345678")).encontrado);
        QCOMPARE(l.publica.last().header("Authorization"), std::string("Bearer pub-tok-7"));

        FakeInvoicingServer other(otherLoopbackHost);
        other.setAnswer(FakeAnswer::json(acme));
        l.publica.setAnswer(FakeAnswer::redirect(other.url() + "/v1/ruc?numero=20100070970", 302));
        const DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        qunsetenv("KALMORA_LOOKUP_TOKEN");
        QVERIFY(!d.encontrado);
        QCOMPARE(other.count(), size_t(0));
    }

    // Both services redirect to the same third server. A redirect from the invoicing service
    // counts as a failure and passes the lookup on; the public one, asked without a token, is
    // followed.
    void theTokenNeverFollowsARedirectButThePublicLookupMay()
    {
        Lookup l(true);
        FakeInvoicingServer other(otherLoopbackHost);
        other.setAnswer(FakeAnswer::json(acme));
        l.fact.setAnswer(FakeAnswer::redirect(other.url() + "/robar"));
        l.publica.setAnswer(FakeAnswer::redirect(other.url() + "/v1/ruc?numero=20100070970", 302));
        const DatosDoc d = runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970"));
        QVERIFY(d.encontrado);
        QCOMPARE(d.nombre, QStringLiteral("ACME SAC"));
        // The single request has the public path, which proves that "/robar" was not fetched.
        QCOMPARE(other.count(), size_t(1));
        QCOMPARE(other.last().path, std::string("/v1/ruc"));
        QVERIFY(!other.last().hasHeader("Authorization"));
    }

    // The limit of 300 runs out well before the 1500 ms answer, and with no connection stored
    // there is no other service to ask.
    void aSlowPublicServiceGivesTheTemporaryResult()
    {
        Lookup l(false);
        ConsultaDoc::timeouts().publica = 300;
        FakeAnswer late = FakeAnswer::json(acme);
        late.delayMs = 1500;
        l.publica.setAnswer(late);
        QVERIFY(runTask(ConsultaDoc::ruc(testDatabase(), l.company, "20100070970")).temporal);
    }
};

// Nothing here paints or needs fonts, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestConsultaDoc)
#include "test_consulta_doc.moc"
