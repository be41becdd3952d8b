// The bodies and requests of notes, retention and perception certificates and
// dispatch guides, as the invoicing service receives them over HTTP.
#include "core/errors.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "support/test_env.h"

#include <QUuid>
#include <QtTest>

using ojson = nlohmann::ordered_json;
using FS = FacturacionService;

// Lets QVariant carry an ojson, which addColumn<ojson> and QFETCH(ojson, ...) need. It has to
// stand at global scope, outside the unnamed namespace, and ahead of the data tables that use it.
Q_DECLARE_METATYPE(ojson)

namespace {

// Fixture for the tests that send something: each one builds its own. Members are constructed in
// the order declared, so the database and the server both exist when the constructor body saves a
// connection pointing at that server.
struct Connected {
    OpenDatabase db;
    FakeInvoicingServer server;
    Company company;

    Connected()
    {
        company.id = QStringLiteral("c1");
        // The "/api" suffix and the token "tok" come back in the assertions: notaBody expects the
        // request path "/api" and an Authorization header built from this token.
        runTask(ConexionFact::guardar(testDatabase(), company, server.url() + QStringLiteral("/api"), QStringLiteral("tok")));
        // One accepted note serves as the answer for certificates and guides too, since those
        // tests look at the request and ignore the result. Only notaBody reads back the "FC01-1".
        server.setAnswer(FakeAnswer::json({{"id", "d1"}, {"tipo_doc", "07"}, {"numero", "FC01-1"},
                                           {"estado", "ACEPTADO"}, {"aceptado", true}}));
    }
};

bool uuidV4(const std::string& text)
{
    // QUuid::fromString gives a null id for malformed text, so the first check covers bad syntax.
    // The version and variant checks then refuse well-formed ids that are not random ones.
    const QUuid id = QUuid::fromString(QString::fromStdString(text));
    return !id.isNull() && id.version() == QUuid::Random && id.variant() == QUuid::DCE;
}

// The body received, with the random reference checked and taken out so the
// rest compares member by member, in order.
ojson sinReferencia(ojson body, const char* key, const std::string& prefix = {})
{
    // On any mismatch the body goes back untouched. The caller's comparison with "<ref>" then
    // fails and prints the reference actually sent, so no separate assertion is needed here.
    if (!body.contains(key) || !body.at(key).is_string())
        return body;
    const std::string ref = body.at(key).get<std::string>();
    // rfind(prefix, 0) looks only at position 0, which makes it a "starts with" test. It must run
    // before substr: once it passes, the text is at least as long as the prefix and substr cannot
    // throw. With the empty default prefix the whole text has to be the UUID.
    if (ref.rfind(prefix, 0) != 0 || !uuidV4(ref.substr(prefix.size())))
        return body;
    // Assigning to a key that already exists keeps its place in an ordered_json, so the member
    // order can still be compared afterwards.
    body[key] = "<ref>";
    return body;
}

// Compares the serialized text, which makes member order count and tells 1 from 1.0, two values
// that nlohmann's own == treats as equal. An argument with commas inside braces needs its own
// parentheses, or the preprocessor splits it.
#define SAME_JSON(got, want) QCOMPARE(QString::fromStdString((got).dump()), QString::fromStdString((want).dump()))

// Quantity and price stay as typed text, so the conversion to numbers is left to the code under
// test.
DatosLinea linea(const QString& d, const QString& c, const QString& p, const QString& u = QStringLiteral("NIU"))
{
    DatosLinea l;
    l.descripcion = d;
    l.cantidad = c;
    l.precio = p;
    l.unidad = u;
    return l;
}

// The input is deliberately untidy: padded names, a lower-case document number, and both comma and
// point as decimal mark. The expected bodies in certificados_data show what must become of it, for
// example " f001-77 " turning into "F001-77".
DatosRetPerc certificado(const QString& clase, const QString& moneda, const QString& observacion)
{
    DatosRetPerc d;
    d.clase = clase;
    d.regimen = QStringLiteral("02");
    d.persona = {QStringLiteral("RUC"), QStringLiteral(" 20100070970 "), QStringLiteral(" Comercial Andina SAC ")};
    d.docTipo = QStringLiteral("01");
    d.docNumero = QStringLiteral(" f001-77 ");
    d.docFecha = QDate(2026, 12, 1);
    d.moneda = moneda;
    d.importeTotal = QStringLiteral("1180,50");
    // Three decimals on purpose: the certificate is expected to carry the amount rounded to cents,
    // 1145.09, unlike a note's unit price, which keeps its decimals.
    d.importe = QStringLiteral("1145.085");
    // Filled in for every currency, so the row in soles also proves that the exchange rate is left
    // out there.
    d.tipoCambio = QStringLiteral("3,745");
    d.fechaPago = QDate(2026, 12, 15);
    d.observacion = observacion;
    return d;
}

// Fills in both the carrier and the vehicle with its driver. The modality alone then decides which
// of them reaches the body, and the two guide tests check that the other one is absent. Packages,
// observation and related document stay at their defaults for the tests to set.
DatosGuia guia()
{
    DatosGuia d;
    d.destinatario = {QStringLiteral("DNI"), QStringLiteral(" 12345678 "), QStringLiteral(" Juan Perez ")};
    d.motivo = QStringLiteral("01");
    d.modalidad = QStringLiteral("01");
    d.peso = QStringLiteral("12,5");
    d.fecha = QDate(2026, 12, 20);
    d.partidaUbigeo = QStringLiteral(" 150101 ");
    d.partidaDireccion = QStringLiteral(" Av. Lima 1 ");
    d.llegadaUbigeo = QStringLiteral("040101");
    d.llegadaDireccion = QStringLiteral("Calle Mercaderes 5");
    d.transportistaRuc = QStringLiteral(" 20601234565 ");
    d.transportistaNombre = QStringLiteral(" Transportes Sur ");
    d.transportistaMtc = QStringLiteral(" 1507 ");
    d.placa = QStringLiteral(" abc-123 ");
    d.choferDni = QStringLiteral(" 87654321 ");
    d.choferLicencia = QStringLiteral(" q87654321 ");
    d.choferNombres = QStringLiteral(" luis ");
    d.choferApellidos = QStringLiteral(" quispe mamani ");
    // The price is left empty because the items of a guide carry only description, quantity and
    // unit.
    d.lineas = {linea(QStringLiteral(" Cajas de arroz "), QStringLiteral("10"), {}, QStringLiteral(" caj "))};
    return d;
}

ojson lugar(const char* ubigeo, const char* direccion)
{
    return ojson{{"ubigeo", ubigeo}, {"direccion", direccion}};
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the "_data" slot of the same
// name, running it once per row. Tests that only examine a body call CuerposFact directly; those
// that concern sending build a Connected and read what its server received.
class TestFacturacionDocumentos : public QObject {
    Q_OBJECT
private slots:
    void notaBody()
    {
        Connected c;
        c.company.currencySymbol = QStringLiteral("S/");
        c.company.taxRate = 18;
        c.company.pricesIncludeTax = true;
        DatosNota d;
        d.tipoDoc = QStringLiteral("07");
        d.docAfectadoTipo = QStringLiteral("03");
        // Expected to arrive split as series "B001" and the number 123: trimmed, in upper case and
        // without the leading zeros.
        d.serieNumero = QStringLiteral(" b001-00123 ");
        d.motivo = QStringLiteral("06");
        d.descripcionMotivo = QStringLiteral(" devolución total ");
        d.cliente = {QStringLiteral("DNI"), QStringLiteral(" 12345678 "), QStringLiteral(" Juan Pérez ")};
        // The first line checks the decimal comma ("2,5" becomes 2.5). The second has no price and
        // must still be sent, with 0.0.
        d.lineas = {linea(QStringLiteral(" Arroz "), QStringLiteral("2,5"), QStringLiteral("4,50")),
                    linea(QStringLiteral("Bolsa"), QStringLiteral("1"), QString())};
        const CpeInfo cpe = runTask(fs().emitirNota(c.company, CuerposFact::nota(c.company, d)));
        QCOMPARE(cpe.numero, QStringLiteral("FC01-1"));

        const FakeRequest r = c.server.last();
        QCOMPARE(r.method, std::string("POST"));
        QCOMPARE(r.path, std::string("/api"));
        QCOMPARE(r.header("Authorization"), std::string("Token token=\"tok\""));
        // nlohmann reads a braced list as an object when every element is a pair starting with a
        // string, and as an array otherwise. That is why "items" has one more level of braces than
        // "cliente".
        const ojson want = {
            {"operacion", "emitir"},
            {"tipo_doc", "07"},
            {"sale_id", "<ref>"},
            {"moneda", "PEN"},
            {"incluye_igv", true},
            {"cliente", {{"tipoDoc", "1"}, {"numDoc", "12345678"}, {"nombre", "Juan Pérez"}}},
            {"doc_afectado", {{"tipo_doc", "03"}, {"serie", "B001"}, {"correlativo", 123}}},
            {"motivo", {{"codigo", "06"}, {"descripcion", "DEVOLUCIÓN TOTAL"}}},
            {"items",
             {{{"descripcion", "Arroz"}, {"cantidad", 2.5}, {"precioUnitario", 4.5}, {"afectacion", "10"},
               {"porcentajeIgv", 18.0}},
              {{"descripcion", "Bolsa"}, {"cantidad", 1.0}, {"precioUnitario", 0.0}, {"afectacion", "10"},
               {"porcentajeIgv", 18.0}}}},
        };
        SAME_JSON(sinReferencia(r.json(), "sale_id", "nota-"), want);
    }

    void notaSerieYNumero_data()
    {
        // The first piece before a dash gives the series and the last piece gives the number, so
        // "E001-2-7" yields E001 and 7 with the middle dropped. A last piece that is not wholly a
        // number, or no dash at all, yields 0 instead of an error.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<qint64>("correlativo");
        QTest::newRow("lower case, leading zeros") << "f001-00123" << "F001" << qint64(123);
        QTest::newRow("no dash") << "F001123" << "F001123" << qint64(0);
        QTest::newRow("last piece not a number") << "F001-12a" << "F001" << qint64(0);
        QTest::newRow("empty last piece") << "F001-" << "F001" << qint64(0);
        QTest::newRow("three pieces") << "E001-2-7" << "E001" << qint64(7);
        QTest::newRow("blank") << "   " << "" << qint64(0);
    }
    void notaSerieYNumero()
    {
        QFETCH(QString, typed);
        QFETCH(QString, serie);
        QFETCH(qint64, correlativo);
        DatosNota d;
        d.serieNumero = typed;
        // The note leaves the type of the affected document unset, so the "01" expected below is
        // the default that DatosNota leads to.
        const ojson body = CuerposFact::nota(Company{}, d);
        const ojson want = {{"tipo_doc", "01"}, {"serie", serie.toStdString()}, {"correlativo", correlativo}};
        SAME_JSON(body.at("doc_afectado"), want);
    }

    void notaSinImpuestoEnDolares()
    {
        Company company;
        company.currencySymbol = QStringLiteral("US$");
        company.taxRate = 0;
        company.pricesIncludeTax = false;
        DatosNota d;
        d.tipoDoc = QStringLiteral("08");
        // "abc" as quantity must become 0.0 rather than stop the build, and 1.005 must pass
        // through unrounded. With a tax rate of 0 the line is expected to carry "20" where a taxed
        // one carries "10".
        d.lineas = {linea(QStringLiteral("Interés"), QStringLiteral("abc"), QStringLiteral("1.005"))};
        const ojson body = CuerposFact::nota(company, d);
        QCOMPARE(body.at("moneda"), ojson("USD"));
        QCOMPARE(body.at("incluye_igv"), ojson(false));
        const ojson want = {{"descripcion", "Interés"}, {"cantidad", 0.0}, {"precioUnitario", 1.005},
                            {"afectacion", "20"}, {"porcentajeIgv", 0.0}};
        SAME_JSON(body.at("items").at(0), want);
    }

    // A unit price keeps the decimals typed (the service takes up to ten).
    void preciosUnitariosTecleados_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent");
        QTest::newRow("three decimals") << "0.125" << 0.125;
        QTest::newRow("decimal comma") << "0,125" << 0.125;
        // Rounding to cents would change this value, so the row fails if prices are ever treated
        // like the certificate amounts.
        QTest::newRow("a half cent stays") << "2.675" << 2.675;
        // Rounded at the tenth decimal, 1.123456789049 is 1.1234567890, the same double as
        // 1.123456789.
        QTest::newRow("beyond ten decimals") << "1.123456789049" << 1.123456789;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("not a number") << "doce" << 0.0;
    }
    void preciosUnitariosTecleados()
    {
        QFETCH(QString, typed);
        QFETCH(double, sent);
        DatosNota d;
        d.lineas = {linea(QStringLiteral("Servicio"), QStringLiteral("1"), typed)};
        const ojson body = CuerposFact::nota(Company{}, d);
        // QCOMPARE on doubles allows a relative difference of about 1e-12. The excess in the
        // "beyond ten decimals" row is about 5e-11, so an unrounded price would still be caught.
        QCOMPARE(body.at("items").at(0).at("precioUnitario").get<double>(), sent);
    }

    void motivosAlCambiarDeNota()
    {
        using namespace DocumentosFact;
        // The first argument is the new note type, the second the reason chosen so far. "06" is
        // not kept for type "08" and falls back to "01", while "03" survives the same change.
        QCOMPARE(motivoTrasCambio(QStringLiteral("08"), QStringLiteral("06")), QStringLiteral("01"));
        QCOMPARE(motivoTrasCambio(QStringLiteral("07"), QStringLiteral("01")), QStringLiteral("01"));
        QCOMPARE(motivoTrasCambio(QStringLiteral("08"), QStringLiteral("03")), QStringLiteral("03"));
        QCOMPARE(motivosNota(QStringLiteral("07")).size(), 7);
        QCOMPARE(motivosNota(QStringLiteral("08")).size(), 3);
    }

    void certificados_data()
    {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("observacion");
        QTest::addColumn<ojson>("want");
        // Shared by both rows: the same person goes under "proveedor" in a retention and under
        // "cliente" in a perception.
        const ojson persona = {{"tipoDoc", "6"}, {"numDoc", "20100070970"}, {"nombre", "Comercial Andina SAC"}};
        ojson retencion = {
            {"operacion", "generar_retencion"},
            {"ref", "<ref>"},
            {"regimen", "02"},
            {"proveedor", persona},
            {"detalles",
             {{{"tipoDoc", "01"}, {"numDoc", "F001-77"}, {"fechaEmision", "2026-12-01"}, {"impTotal", 1180.5},
               {"moneda", "PEN"},
               {"pagos", {{{"importe", 1145.09}, {"moneda", "PEN"}, {"fecha", "2026-12-15"}}}}}}},
        };
        // A blank observation leaves the member out altogether, and an amount in soles has no
        // "tipoCambio".
        QTest::newRow("retention in soles, no observation") << "retencion" << "PEN" << "   " << retencion;
        ojson percepcion = {
            {"operacion", "generar_percepcion"},
            {"ref", "<ref>"},
            {"regimen", "02"},
            {"cliente", persona},
            {"observacion", "Pago parcial"},
            {"detalles",
             {{{"tipoDoc", "01"}, {"numDoc", "F001-77"}, {"fechaEmision", "2026-12-01"}, {"impTotal", 1180.5},
               {"moneda", "USD"},
               {"tipoCambio", {{"factor", 3.745}, {"fecha", "2026-12-15"}}},
               {"cobros", {{{"importe", 1145.09}, {"moneda", "USD"}, {"fecha", "2026-12-15"}}}}}}},
        };
        // In dollars the exchange rate appears, dated with the payment date and not the
        // document's. The payments go under "cobros" instead of "pagos", and the observation
        // arrives trimmed.
        QTest::newRow("perception in dollars") << "percepcion" << "USD" << " Pago parcial " << percepcion;
    }
    void certificados()
    {
        QFETCH(QString, clase);
        QFETCH(QString, moneda);
        QFETCH(QString, observacion);
        QFETCH(ojson, want);
        Connected c;
        const ojson body = CuerposFact::retPerc(certificado(clase, moneda, observacion));
        // The class is passed twice, once inside the body as its operation and once as an
        // argument, which the service checks on its own; see certificadoDeClaseDesconocida.
        runTask(fs().emitirRetPerc(c.company, clase, body));
        const FakeRequest r = c.server.last();
        QCOMPARE(r.path, std::string("/api"));
        SAME_JSON(sinReferencia(r.json(), "ref"), want);
    }

    void certificadoDeClaseDesconocida()
    {
        // A working connection is set up so that the failure can only come from the class. The
        // count of 0 then shows that the refusal happens before anything is sent.
        Connected c;
        const auto e =
            failureOf<ArgumentError>(fs().emitirRetPerc(c.company, QStringLiteral("../config"), ojson::object()));
        QVERIFY(e);
        QCOMPARE(c.server.count(), size_t(0));
    }

    void guiaPublica()
    {
        Connected c;
        DatosGuia d = guia();
        // Reason "13" brings in "desTraslado"; guiaPrivada keeps "01" and checks that the member
        // is absent.
        d.motivo = QStringLiteral("13");
        d.bultos = QStringLiteral(" 3 ");
        runTask(fs().emitirGuia(c.company, CuerposFact::guia(d)));
        // A guide without an observation sends an explicit null, whereas a certificate omits the
        // member. "numBultos" is the integer 3 and "pesoTotal" a decimal, and the text comparison
        // keeps that difference. No vehicle or driver may appear, although guia() fills them in.
        const ojson want = {
            {"operacion", "generar_guia"},
            {"ref", "<ref>"},
            {"tipo_doc", "09"},
            {"observacion", nullptr},
            {"destinatario", {{"tipoDoc", "1"}, {"numDoc", "12345678"}, {"nombre", "Juan Perez"}}},
            {"envio",
             {{"codTraslado", "13"},
              {"desTraslado", "Otros"},
              {"modTraslado", "01"},
              {"pesoTotal", 12.5},
              {"numBultos", 3},
              {"fecTraslado", "2026-12-20"},
              {"partida", lugar("150101", "Av. Lima 1")},
              {"llegada", lugar("040101", "Calle Mercaderes 5")},
              {"transportista",
               {{"tipoDoc", "6"}, {"numDoc", "20601234565"}, {"nombre", "Transportes Sur"}, {"nroMtc", "1507"}}}}},
            {"items", {{{"descripcion", "Cajas de arroz"}, {"cantidad", 10.0}, {"unidad", "CAJ"}}}},
        };
        SAME_JSON(sinReferencia(c.server.last().json(), "ref"), want);
    }

    void guiaPrivada()
    {
        DatosGuia d = guia();
        d.modalidad = QStringLiteral("02");
        d.observacion = QStringLiteral(" Frágil ");
        d.docRelTipo = QStringLiteral("03");
        d.docRelNumero = QStringLiteral(" b001-9 ");
        const ojson body = CuerposFact::guia(d);
        QCOMPARE(body.at("observacion"), ojson("Frágil"));
        // A reference into body, which has to stay alive for as long as envio is used.
        const ojson& envio = body.at("envio");
        QVERIFY(!envio.contains("transportista"));
        QVERIFY(!envio.contains("desTraslado"));
        QVERIFY(!envio.contains("numBultos"));
        SAME_JSON(envio.at("vehiculo"), (ojson{{"placa", "ABC-123"}}));
        const ojson chofer = {{"tipo", "Principal"}, {"tipoDoc", "1"},          {"nroDoc", "87654321"},
                              {"nombres", "LUIS"},   {"apellidos", "QUISPE MAMANI"}, {"licencia", "Q87654321"}};
        // ojson::array is spelled out because braces around a single ojson are ambiguous: they may
        // be taken as a copy of the object instead of a list holding it.
        SAME_JSON(envio.at("choferes"), ojson::array({chofer}));
        // Members of the transfer in their order.
        QStringList keys;
        for (auto it = envio.begin(); it != envio.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Compares the keys alone, which catches both a reordering and an unexpected extra member
        // in the transfer.
        QCOMPARE(keys, QStringList({"codTraslado", "modTraslado", "pesoTotal", "fecTraslado", "partida", "llegada",
                                    "vehiculo", "choferes"}));
        SAME_JSON(body.at("doc_relacionados"), (ojson::array({{{"tipo", "03"}, {"nro", "B001-9"}}})));
    }

    void guiaBultos_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ojson>("want"); // a missing member is written as the text "absent"
        QTest::newRow("3") << "3" << ojson(3);
        QTest::newRow("3.5") << "3.5" << ojson(nullptr);
        QTest::newRow("3,5") << "3,5" << ojson(nullptr);
        QTest::newRow("blank") << "  " << ojson("absent");
    }
    void guiaBultos()
    {
        QFETCH(QString, typed);
        QFETCH(ojson, want);
        DatosGuia d = guia();
        d.bultos = typed;
        // Taken by value, unlike in guiaPrivada, because the body it comes from is not kept in a
        // variable.
        const ojson envio = CuerposFact::guia(d).at("envio");
        // value() falls back to "absent" only when the key is missing; a stored null comes back as
        // null. This separates the two outcomes: "3.5" is sent as null, a blank leaves the member
        // out.
        SAME_JSON(envio.value("numBultos", ojson("absent")), want);
    }

    void rechazoYTiempoAgotado()
    {
        Connected c;
        // The text shown to the user is expected to be the "error" line followed by each entry of
        // "errores" on its own line after "- ".
        c.server.queueAnswer(FakeAnswer::json({{"error", "Serie no autorizada"}, {"errores", {"a", "b"}}}, 422));
        const auto rechazo = failureOf<FacturacionException>(fs().emitirGuia(c.company, CuerposFact::guia(guia())));
        QVERIFY(rechazo);
        QCOMPARE(rechazo->text(), QStringLiteral("Serie no autorizada\n- a\n- b"));

        // A time-out is not a refusal, and nothing is queued.
        factTimeouts().emision = 300;
        FakeAnswer slow = FakeAnswer::json(ojson::object());
        // Ten times the 300 ms limit set above, so the client gives up well before the answer is
        // due.
        slow.delayMs = 3000;
        c.server.queueAnswer(slow);
        DatosNota nota;
        bool transporte = false;
        try {
            runTask(fs().emitirNota(c.company, CuerposFact::nota(c.company, nota)));
        } catch (const FacturacionException&) {
        } catch (const AppError&) {
            transporte = true;
        }
        // The limits are shared by the whole process. They are set back before the QVERIFY below,
        // which returns from the function when it fails and would otherwise leave 300 ms in force
        // for later tests.
        factTimeouts().emision = 90000;
        QVERIFY(transporte);
        // Expects a note that timed out not to be left waiting to be sent again.
        QCOMPARE(runTask(fs().pendientesEnCola(c.company)), 0);

        // An answer that is not a document is not taken for one.
        c.server.queueAnswer(FakeAnswer::json(ojson::array({1, 2})));
        // The answer is valid JSON but an array, so it must be reported as unreadable rather than
        // as a refusal or an empty document. The class is a known one, so the call gets as far as
        // reading the answer.
        QVERIFY(
            failureOf<RespuestaIlegible>(fs().emitirRetPerc(c.company, QStringLiteral("retencion"), ojson::object())));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFacturacionDocumentos)
#include "test_facturacion_documentos.moc"
