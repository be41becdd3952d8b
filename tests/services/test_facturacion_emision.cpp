/*
 * Tests how a sale's electronic document is built, sent to the invoicing service, cached and, when
 * no usable answer comes back, kept in a per-company queue. Most tests open a throwaway database,
 * store a connection to a fake HTTP service, run service coroutines to their end and then check
 * three things: the stored preferences, the queue's keys in order, and the requests the fake
 * received. Going offline is simulated by saving a connection to a closed port, so the order of
 * saving connections and emitting matters. Some tests also reach the database file from a second
 * connection or from other processes.
 */
#include "data/app_database.h"
#include "data/clock.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "support/test_env.h"

#include <QProcess>
#include <atomic>
#include <chrono>
#include <thread>
#include <QtTest>
#include <ctime>
#include <sqlite3.h>

using ojson = nlohmann::ordered_json;
using FS = FacturacionService;

namespace {

// The members are built in this order and destroyed in reverse, so the database is open before the
// constructor saves the connection into it, and the fake service goes away before the database
// does.
struct Connected {
    OpenDatabase db;
    FakeInvoicingServer server;
    Company company;

    // The connection is saved under company c1, and some tests build the queue's key from the
    // literal "c1", so the id and those literals must change together. The "/api" added here is
    // the path that actualizarAsksTheServiceAndCaches expects to see in the request.
    Connected()
    {
        company.id = QStringLiteral("c1");
        runTask(ConexionFact::guardar(testDatabase(), company, server.url() + QStringLiteral("/api"), QStringLiteral("tok")));
    }
};

// A fixed sale, 2 x 21.5 plus 1 x 0.1. It must stay deterministic, because tests call it again
// with the same id to rebuild the body they expect to find in the queue. The second item has no
// barcode, which covers the null "codigo" in the payload, and 10:00 UTC becomes 05:00 in the
// emission date.
Sale sale(const QString& id)
{
    Sale s;
    s.id = id;
    s.date = QDateTime(QDate(2024, 3, 10), QTime(10, 0), Qt::UTC);
    SaleItem a;
    a.productName = QStringLiteral("Arroz 5kg");
    a.barcode = QStringLiteral("775123");
    a.quantity = 2;
    a.unitPrice = 21.5;
    SaleItem b;
    b.productName = QStringLiteral("Bolsa");
    b.quantity = 1;
    b.unitPrice = 0.1;
    s.items = {a, b};
    return s;
}

// An accepted document as the service would answer it. The number is B001-1 for whatever sale and
// type, so a test that must tell the documents of two sales apart compares the id, which is "doc-"
// plus the sale id.
ojson documento(const std::string& saleId, const std::string& tipo)
{
    return {{"id", "doc-" + saleId}, {"tipo_doc", tipo}, {"numero", "B001-1"}, {"estado", "ACEPTADO"},
            {"aceptado", true}};
}

// Returns a visible marker for a key that was never stored, so one QCOMPARE can assert that
// nothing was written and a failure prints something readable.
QString pref(const QString& key)
{
    return runTask(testDatabase().getPref(key)).value_or(QStringLiteral("<missing>"));
}

// The whole stored queue, with bodies and creation times. For a company that never queued anything
// the text parsed here is the "<missing>" marker, and claves() is still expected to give an empty
// list.
ojson cola(const Company& c)
{
    return parseJson(pref(ColaFact::prefCola(c.id)));
}

QStringList claves(const Company& c)
{
    // Keeps the stored order, because tests compare against ordered lists to see which entry the
    // next run would send first.
    QStringList list;
    for (const auto& e : cola(c))
        list << jsonText(e.at("clave"));
    return list;
}

// Answers every emission by the body's sale id: a status per sale, a
// document for 2xx.
std::function<FakeAnswer(const FakeRequest&)> porVenta(std::map<std::string, int> statuses)
{
    // The map is captured by copy, since the fake calls this handler long after porVenta has
    // returned. A sale that is not in the map is answered with 200 and a document, so porVenta({})
    // accepts everything and {{"s2", 503}} fails only s2.
    return [statuses](const FakeRequest& r) {
        const std::string id = r.json().value("sale_id", std::string());
        const auto it = statuses.find(id);
        const int status = it == statuses.end() ? 200 : it->second;
        // Only statuses from 400 up are passed on as errors. A lower status in the map would still
        // produce a plain document answer.
        if (status >= 400)
            return FakeAnswer::json({{"error", "rechazado " + id}}, status);
        return FakeAnswer::json(documento(id, r.json().value("tipo_doc", std::string())));
    };
}

// The queue as a second connection reads it from the file: what a kill or a
// power cut would leave.
ojson colaEnDisco(const QString& dbFile, const QString& companyId)
{
    // Opened read-only, so the check cannot alter the file it inspects. A file that does not open
    // and a missing row both give an empty array, so a test that expects an empty queue should
    // first have seen an entry through this same path.
    sqlite3* raw = nullptr;
    ojson result = ojson::array();
    if (sqlite3_open_v2(dbFile.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT value FROM local_prefs WHERE key = ?", -1, &st, nullptr);
        const QByteArray key = ColaFact::prefCola(companyId).toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the key, so the binding does not
        // depend on how long the byte array lives.
        sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        // The column text belongs to the statement and is gone after sqlite3_finalize, so it is
        // copied and parsed before that call.
        if (sqlite3_step(st) == SQLITE_ROW)
            result = parseJson(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
    }
    // Runs on the failure path too: sqlite3_open_v2 normally hands back a handle even when it
    // fails, and that handle has to be closed. Closing a null pointer does nothing.
    sqlite3_close(raw);
    return result;
}

// Runs one statement on the file through a connection of its own.
void execOnFile(const QString& dbFile, const char* sql)
{
    // The QCOMPARE and QVERIFY2 in this helper return only from the helper. A failure is recorded
    // for the running test, but the calling test goes on with its next line.
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(dbFile.toUtf8().constData(), &raw), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &message);
    // The message is copied before it is freed, and the connection is closed before the verdict,
    // because a failing QVERIFY2 returns at once and would skip any cleanup placed after it.
    const QByteArray text = message ? QByteArray(message) : QByteArray();
    sqlite3_free(message);
    sqlite3_close(raw);
    QVERIFY2(rc == SQLITE_OK, text.constData());
}

// Queues the documents of the given sales while the service cannot be
// reached, then points the connection back at the fake service.
void queueWhileOffline(Connected& t, std::initializer_list<std::pair<const char*, const char*>> sales)
{
    // Each emission must fail as queued, so the entries end up in the order of the list. Nothing
    // reaches the fake service meanwhile and its request count stays as it was, which lets callers
    // count only the requests of the run that follows.
    const QString base = t.server.url() + "/api";
    runTask(ConexionFact::guardar(testDatabase(), t.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
    for (const auto& [id, tipo] : sales)
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale(id), tipo, std::nullopt)));
    runTask(ConexionFact::guardar(testDatabase(), t.company, base, "tok"));
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data is not a test: it
// supplies the rows for the slot of the same name, which then runs once per row.
class TestFacturacionEmision : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and again before each row of a data-driven
    // one.
    void init() { renewFact(); }

    // Compares the serialized text rather than the parsed value, so key order and number format
    // count as well: the ordered JSON type keeps insertion order, and quantities print as 2.0. The
    // padded customer fields must come out trimmed, the lower-case "ruc" must map to "6", and an
    // email made only of spaces must be left out altogether.
    void payloadOfASaleInOrder()
    {
        Company c;
        Sale s = sale("s1");
        s.discount = 3.5;
        Customer cu;
        cu.docType = QStringLiteral("ruc");
        cu.docNumber = QStringLiteral(" 20100070970 ");
        cu.name = QStringLiteral("  ACME SAC ");
        cu.address = QStringLiteral(" Av. Lima 1 ");
        cu.email = QStringLiteral("  ");
        const ojson body = CuerposFact::venta(c, s, "01", cu);
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(R"({"tipo_doc":"01","sale_id":"s1","fecha_emision":"2024-03-10 05:00:00",)"
                                R"("moneda":"PEN","incluye_igv":true,"descuento_global":3.5,)"
                                R"("cliente":{"tipoDoc":"6","numDoc":"20100070970","nombre":"ACME SAC","direccion":"Av. Lima 1"},)"
                                R"("items":[{"codigo":"775123","descripcion":"Arroz 5kg","cantidad":2.0,"precioUnitario":21.5,)"
                                R"("afectacion":"10","porcentajeIgv":18.0},)"
                                R"({"codigo":null,"descripcion":"Bolsa","cantidad":1.0,"precioUnitario":0.1,)"
                                R"("afectacion":"10","porcentajeIgv":18.0}]})"));
    }

    void payloadCases()
    {
        Company c;
        Sale s = sale("s1");
        // The generic customer used when there is none, and also when the document number is only
        // spaces. In that second case the name Juan is dropped too, since the document number
        // alone decides.
        const ojson varios = {{"tipoDoc", "0"}, {"numDoc", "-"}, {"nombre", "CLIENTES VARIOS"}};
        QCOMPARE(CuerposFact::venta(c, s, "03", std::nullopt).at("cliente"), varios);
        Customer blank;
        blank.docNumber = QStringLiteral("   ");
        blank.name = QStringLiteral("Juan");
        QCOMPARE(CuerposFact::venta(c, s, "03", blank).at("cliente"), varios);

        // A customer with a number but no name keeps its own document and gets the placeholder
        // name CLIENTE, not the generic customer.
        Customer sinNombre;
        sinNombre.docType = QStringLiteral("RUC");
        sinNombre.docNumber = QStringLiteral("20100070970");
        QCOMPARE(CuerposFact::venta(c, s, "01", sinNombre).at("cliente"),
                 ojson({{"tipoDoc", "6"}, {"numDoc", "20100070970"}, {"nombre", "CLIENTE"}}));
        // The CE type maps to "4", and the email, present this time, is trimmed and placed last.
        // No address key appears, because none was given.
        Customer ce;
        ce.docType = QStringLiteral("CE");
        ce.docNumber = QStringLiteral("X1");
        ce.name = QStringLiteral("Ana");
        ce.email = QStringLiteral(" ana@x.pe ");
        QCOMPARE(CuerposFact::venta(c, s, "03", ce).at("cliente").dump(),
                 std::string(R"({"tipoDoc":"4","numDoc":"X1","nombre":"Ana","email":"ana@x.pe"})"));

        QVERIFY(!CuerposFact::venta(c, s, "03", std::nullopt).contains("descuento_global")); // discount 0

        // The sale's own rule, whatever the company's is now.
        s.taxRate = 0;
        // With a rate of 0 on the sale each item has to switch to "afectacion" 20 and a percentage
        // of 0, while the Company object stays unchanged.
        s.pricesIncludeTax = false;
        ojson b = CuerposFact::venta(c, s, "03", std::nullopt);
        QCOMPARE(b.at("incluye_igv"), ojson(false));
        for (const auto& item : b.at("items")) {
            QCOMPARE(item.at("afectacion"), ojson("20"));
            QCOMPARE(item.at("porcentajeIgv"), ojson(0.0));
        }
        // Both dollar spellings give USD and the sol sign gives PEN. The symbol is read from the
        // company at each call, so one object can be changed in the loop.
        for (auto [symbol, moneda] : {std::pair{"$", "USD"}, std::pair{"US$", "USD"}, std::pair{"S/", "PEN"},
                                      std::pair{"", "PEN"}}) {
            c.currencySymbol = QString::fromUtf8(symbol);
            QCOMPARE(CuerposFact::venta(c, s, "03", std::nullopt).at("moneda"), ojson(moneda));
        }

        // Extras are merged over the finished body: a key that already exists is replaced where it
        // stands, and a new key goes to the end. The size of 8 is tipo_doc, sale_id,
        // fecha_emision, moneda, incluye_igv, cliente, items and orden_compra; a discount of 0
        // adds no key.
        ojson extras;
        extras["items"] = ojson::array({{{"codigo", "X"}}});
        extras["orden_compra"] = "OC-1";
        b = CuerposFact::venta(c, s, "01", std::nullopt, extras);
        QCOMPARE(b.at("items"), extras.at("items"));
        QCOMPARE(b.back(), ojson("OC-1"));
        QCOMPARE(b.size(), size_t(8));
    }

    void emissionDateIsPeruTimeWhateverTheComputersZone()
    {
        const QByteArray previous = qgetenv("TZ");
        // The time is local, so its meaning depends on the TZ in force when the lambda runs. Each
        // change of TZ needs tzset() after it, or the C library may go on using the previous zone.
        auto dated = [](int h, int m) {
            Sale s = sale("s1");
            s.date = QDateTime(QDate(2024, 3, 10), QTime(h, m), Qt::LocalTime);
            return QString::fromStdString(CuerposFact::venta(Company{}, s, "03", std::nullopt).at("fecha_emision"));
        };
        qputenv("TZ", "UTC");
        tzset();
        // Peru is five hours behind UTC: 23:30 UTC is 18:30 on the same day, while 02:00 UTC falls
        // at 21:00 on the day before.
        QCOMPARE(dated(23, 30), QStringLiteral("2024-03-10 18:30:00"));
        QCOMPARE(dated(2, 0), QStringLiteral("2024-03-09 21:00:00"));
        qputenv("TZ", "America/Lima");
        tzset();
        QCOMPARE(dated(23, 30), QStringLiteral("2024-03-10 23:30:00"));
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        // Tokyo is nine hours ahead of UTC, so 09:15 there is 00:15 UTC and 19:15 of the previous
        // day in Peru.
        QCOMPARE(dated(9, 15), QStringLiteral("2024-03-09 19:15:00"));
        // A null value means that TZ was not set at all, which must be restored by unsetting it.
        // The environment belongs to the whole process, so a leftover zone would reach the tests
        // that run later.
        if (previous.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        tzset();
    }

    void emissionCachesTheDocumentAndClearsItsQueueEntry()
    {
        Connected t;
        // The client gives up after 300 ms while the answer takes 1500 ms, so the request does
        // reach the service but its result is never heard. That has to count as a lost connection
        // and queue the document.
        factTimeouts().emision = 300;
        FakeAnswer late = FakeAnswer::json(documento("s1", "03"));
        late.delayMs = 1500;
        t.server.queueAnswer(late);
        const qint64 before = _now();
        auto queued = failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale("s1"), "03", std::nullopt));
        QVERIFY(queued);
        QCOMPARE(queued->text(), QStringLiteral("Sin conexión con el servidor de facturación. La solicitud quedó "
                                                "guardada y se enviará sola cuando haya internet."));
        const ojson entries = cola(t.company);
        QCOMPARE(entries.size(), size_t(1));
        const ojson& e = entries.at(0);
        // The key is "v:", the sale id and the document type. Sending the same sale and type again
        // therefore finds the same entry instead of adding a second one.
        QCOMPARE(e.at("clave"), ojson("v:s1:03"));
        QCOMPARE(e.at("path"), ojson("/emitir"));
        // The body is stored ready to send, without the "operacion" field. That field shows up
        // only in the request that goes out, as checked further down.
        QCOMPARE(e.at("body"), CuerposFact::venta(t.company, sale("s1"), "03", std::nullopt));
        QCOMPARE(e.at("sale_id"), ojson("s1"));
        QVERIFY(e.at("creado").get<qint64>() >= before && e.at("creado").get<qint64>() <= _now());
        QCOMPARE(runTask(fs().pendientesEnCola(t.company)), 1);
        QCOMPARE(runTask(fs().ventasEnCola(t.company)), QSet<QString>{"s1"});

        // Sent again later, successfully: cached under the answered type, entry gone.
        factTimeouts() = FactTimeouts{};
        t.server.setAnswer(FakeAnswer::json(documento("s1", "03")));
        const CpeInfo cpe = runTask(fs().emitirVenta(t.company, sale("s1"), "03", std::nullopt));
        QCOMPARE(cpe.id, QStringLiteral("doc-s1"));
        QCOMPARE(t.server.last().json().at("operacion"), ojson("emitir"));
        // The cached text must parse to exactly what the caller received, so a later read of the
        // cache gives the same document as the emission did.
        QCOMPARE(parseJson(pref("cpe_s1_03")), cpe.toJson());
        QCOMPARE(runTask(fs().pendientesEnCola(t.company)), 0);
        QCOMPARE(runTask(fs().ventasEnCola(t.company)), QSet<QString>{});
    }

    // Being accepted by the service weighs more than the local copy. If the failed write were
    // reported as an error, the user would believe that a document already issued had not been.
    void anAcceptedDocumentThatCannotBeCachedIsReturnedAndStaysQueued()
    {
        Connected t;
        t.server.setHandler(porVenta({}));
        // This computer cannot keep the copy (a full disk, say).
        execOnFile(t.db.file("kalmora.db"), "CREATE TRIGGER no_cpe BEFORE INSERT ON local_prefs "
                                            "WHEN NEW.key LIKE 'cpe_%' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
        const CpeInfo cpe = runTask(fs().emitirVenta(t.company, sale("s1"), "03", std::nullopt));
        // The service's answer is what the caller hears: issued, not queued.
        QCOMPARE(cpe.numero, QStringLiteral("B001-1"));
        QVERIFY(cpe.aceptado);
        QCOMPARE(pref(CacheDocumentos::prefCpe("s1", "03")), QStringLiteral("<missing>"));
        // The entry stays for the next run, and the technical log says why.
        QCOMPARE(claves(t.company), QStringList{"v:s1:03"});
        // The log is the only place where this failure shows, so both the document's number and
        // the database's own message are looked for in it.
        QFile log(t.db.file("kalmora.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(QStringLiteral("El comprobante B001-1 de la venta s1 fue aceptado pero no se pudo "
                                                "guardar")),
                 qPrintable(logged));
        QVERIFY2(logged.contains(QStringLiteral("disco lleno")), qPrintable(logged));

        // Once the copy can be written, the run gets the same document again and settles the entry.
        execOnFile(t.db.file("kalmora.db"), "DROP TRIGGER no_cpe");
        // One request came from the direct emission and one from this run, which makes the two
        // counted at the end.
        QCOMPARE(runTask(fs().procesarCola(t.company)), 1);
        QVERIFY(claves(t.company).isEmpty());
        QCOMPARE(runTask(fs().cacheDeVenta("s1"))->numero, QStringLiteral("B001-1"));
        QCOMPARE(t.server.count(), size_t(2));
    }

    void serviceErrorsReachTheCallerUnqueued()
    {
        Connected t;
        // An error answered by the service is a decision, not a lost connection, so even a 500 is
        // handed to the caller and not queued. The text joins the error with one "- " line per
        // detail.
        for (int status : {422, 401, 500}) {
            t.server.setAnswer(FakeAnswer::json({{"error", "Serie no configurada"}, {"detalles", {"F001"}}}, status));
            auto e = failureOf<FacturacionException>(fs().emitirVenta(t.company, sale("s1"), "01", std::nullopt));
            QVERIFY(e);
            QCOMPARE(e->text(), QStringLiteral("Serie no configurada\n- F001"));
            QCOMPARE(e->status, std::optional<int>(status));
        }
        // A company without a stored connection fails with status 0, which sets it apart from any
        // status sent by the service, and nothing is queued for it either.
        Company sinConexion;
        sinConexion.id = QStringLiteral("otra");
        auto e = failureOf<FacturacionException>(fs().emitirVenta(sinConexion, sale("s1"), "01", std::nullopt));
        QVERIFY(e && e->status == 0);
        QCOMPARE(claves(t.company), QStringList{});
        QCOMPARE(claves(sinConexion), QStringList{});
        QCOMPARE(pref("cpe_s1_01"), QStringLiteral("<missing>"));

        // An answer that is not a document queues like a lost connection.
        t.server.setAnswer(FakeAnswer{});
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale("s2"), "03", std::nullopt)));
        QCOMPARE(claves(t.company), QStringList{"v:s2:03"});
    }

    void aSecondFailureMovesTheEntryToTheEnd()
    {
        Connected t;
        runTask(ConexionFact::guardar(testDatabase(), t.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
        // s1 fails, then s2, then s1 again. The repeated key is taken out and appended, so the
        // queue reads s2, s1 and still holds two entries.
        for (const char* id : {"s1", "s2", "s1"})
            QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale(id), "03", std::nullopt)));
        QCOMPARE(claves(t.company), (QStringList{"v:s2:03", "v:s1:03"}));
        QCOMPARE(runTask(fs().ventasEnCola(t.company)), (QSet<QString>{"s1", "s2"}));
    }

    // A refused direct emission leaves the entry of an earlier failed
    // attempt where it was, with the body it had.
    void aRefusedEmissionKeepsTheQueueAsItWas()
    {
        Connected t;
        queueWhileOffline(t, {{"s1", "03"}, {"s2", "03"}});
        // The whole queue is kept for comparison, not only the keys, so a changed body or creation
        // time in either entry would be noticed.
        const ojson before = cola(t.company);
        Sale changed = sale("s1");
        // The discount makes the new body differ from the queued one. The request must carry the
        // new body while the stored entry keeps the old one.
        changed.discount = 1;
        t.server.setAnswer(FakeAnswer::json({{"error", "Cliente no válido"}}, 422));
        QVERIFY(failureOf<FacturacionException>(fs().emitirVenta(t.company, changed, "03", std::nullopt)));
        QCOMPARE(t.server.last().json().at("descuento_global"), ojson(1.0));
        QCOMPARE(cola(t.company), before);
    }

    // One sale, at most one document: a second of the other kind is refused
    // while the first is queued, on its way, accepted or pending; one that
    // SUNAT refused is replaced.
    void aSaleHasAtMostOneDocument()
    {
        Connected t;
        t.server.setHandler(porVenta({}));
        queueWhileOffline(t, {{"s1", "03"}});
        // The request count of 0 shows that the refusal comes from looking at the queue, before
        // anything is sent.
        auto queued = failureOf<StateError>(fs().emitirVenta(t.company, sale("s1"), "01", std::nullopt));
        QVERIFY(queued);
        QCOMPARE(queued->text(), QStringLiteral("La venta ya tiene otro comprobante en cola."));
        QCOMPARE(t.server.count(), size_t(0));
        QCOMPARE(claves(t.company), QStringList{"v:s1:03"});

        QCOMPARE(runTask(fs().procesarCola(t.company)), 1);
        auto accepted = failureOf<StateError>(fs().emitirVenta(t.company, sale("s1"), "01", std::nullopt));
        QVERIFY(accepted);
        QCOMPARE(accepted->text(), QStringLiteral("La venta ya tiene el comprobante B001-1."));

        // The cached document is planted directly. PENDIENTE may still be accepted, so the second
        // emission must throw; RECHAZADO must let it through, which is why the presence of an
        // error is compared with the state.
        for (const char* estado : {"PENDIENTE", "RECHAZADO"}) {
            ojson doc = documento("s2", "03");
            doc["estado"] = estado;
            doc["aceptado"] = false;
            doc["pendiente"] = std::string(estado) == "PENDIENTE";
            runTask(testDatabase().setPref("cpe_s2_03", QString::fromStdString(doc.dump())));
            auto second = failureOf<StateError>(fs().emitirVenta(t.company, sale("s2"), "01", std::nullopt));
            QCOMPARE(bool(second), std::string(estado) == "PENDIENTE");
        }
        // The refused boleta made way for the factura.
        QCOMPARE(pref("cpe_s2_03"), QStringLiteral("<missing>"));
        QCOMPARE(CpeInfo::fromJson(parseJson(pref("cpe_s2_01"))).tipoDoc, QStringLiteral("01"));
        QCOMPARE(runTask(fs().cacheDeVenta("s2"))->tipoDoc, QStringLiteral("01"));

        // On its way: a second emission of the same sale is refused at once.
        FakeAnswer late = FakeAnswer::json(documento("s3", "03"));
        late.delayMs = 600;
        t.server.queueAnswer(late);
        bool done = false;
        // The lambda captures by reference and its coroutine resumes later, so both the lambda and
        // the flag must live until done is true. Calling emission()() as a temporary would leave
        // the coroutine with dangling captures.
        auto emission = [&]() -> QCoro::Task<void> {
            co_await fs().emitirVenta(t.company, sale("s3"), "03", std::nullopt);
            done = true;
        };
        // Taken before the slow emission starts, with room for exactly one more request. The
        // equality at the end proves that the refused second emission sent nothing.
        const size_t sent = t.server.count() + 1;
        auto running = emission();
        // QTRY_VERIFY keeps the event loop turning, which lets the emission get as far as marking
        // the sale as being sent.
        QTRY_VERIFY(fs().enEnvio("s3"));
        auto onItsWay = failureOf<StateError>(fs().emitirVenta(t.company, sale("s3"), "01", std::nullopt));
        QVERIFY(onItsWay);
        QCOMPARE(onItsWay->text(), QStringLiteral("El comprobante de esta venta ya se está enviando."));
        QTRY_VERIFY(done);
        QVERIFY(!fs().enEnvio("s3"));
        QCOMPARE(t.server.count(), sent);
        QCOMPARE(claves(t.company), QStringList{});
    }

    void documentsFailingAtOnceAreAllQueued()
    {
        Connected t;
        runTask(ConexionFact::guardar(testDatabase(), t.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
        // A QCoro task starts running when it is created, so the eight emissions overlap. They all
        // update one stored queue value, and an update that read an old copy and wrote it back
        // would lose entries and leave fewer than 8.
        std::vector<QCoro::Task<CpeInfo>> running;
        for (int i = 0; i < 8; ++i)
            running.push_back(fs().emitirVenta(t.company, sale(QStringLiteral("s%1").arg(i)), "03", std::nullopt));
        for (auto& task : running)
            QVERIFY(failureOf<FacturacionEncolada>(std::move(task)));
        QCOMPARE(runTask(fs().pendientesEnCola(t.company)), 8);
    }

    // Three entries are queued and s2 gets the status. With 422 or 404 the run drops s2 and goes
    // on: 2 sent, 3 requests, nothing left. With 503 or 401 it stops there: 1 sent, 2 requests,
    // and s2 and s3 stay for another run.
    void queueRunsStopOrDropByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("requests");
        QTest::newRow("422 drops the entry") << 422 << 2 << QStringList{} << 3;
        QTest::newRow("404 drops the entry") << 404 << 2 << QStringList{} << 3;
        QTest::newRow("503 stops the run") << 503 << 1 << QStringList{"v:s2:03", "v:s3:01"} << 2;
        QTest::newRow("401 stops the run") << 401 << 1 << QStringList{"v:s2:03", "v:s3:01"} << 2;
    }
    void queueRunsStopOrDropByStatus()
    {
        QFETCH(int, status);
        QFETCH(int, sent);
        QFETCH(QStringList, left);
        QFETCH(int, requests);
        Connected t;
        const QString base = t.server.url() + "/api";
        runTask(ConexionFact::guardar(testDatabase(), t.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale("s1"), "03", std::nullopt)));
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale("s2"), "03", std::nullopt)));
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale("s3"), "01", std::nullopt)));
        runTask(ConexionFact::guardar(testDatabase(), t.company, base, "tok"));

        t.server.setHandler(porVenta({{"s2", status}}));
        // The result counts documents issued, not entries removed: a dropped entry leaves the
        // queue but adds nothing to the number.
        QCOMPARE(runTask(fs().procesarCola(t.company)), sent);
        QCOMPARE(claves(t.company), left);
        QCOMPARE(int(t.server.count()), requests);
        const auto reqs = t.server.requests();
        QCOMPARE(reqs[0].json().at("operacion"), ojson("emitir"));
        QCOMPARE(reqs[0].json().at("sale_id"), ojson("s1"));
        QCOMPARE(CpeInfo::fromJson(parseJson(pref("cpe_s1_03"))).id, QStringLiteral("doc-s1"));
        QCOMPARE(pref("cpe_s2_03"), QStringLiteral("<missing>"));
        // s3 has a cached document exactly when the run got past s2, which in these rows is when
        // nothing is left in the queue.
        QCOMPARE(pref("cpe_s3_01") != QStringLiteral("<missing>"), left.isEmpty());
    }

    void queueRunStopsAtTheFirstEntryThatCannotBeSent()
    {
        Connected t;
        const QString base = t.server.url() + "/api";
        runTask(ConexionFact::guardar(testDatabase(), t.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
        for (const char* id : {"s1", "s2"})
            QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale(id), "03", std::nullopt)));
        // Still no network: nothing sent, everything kept.
        QCOMPARE(runTask(fs().procesarCola(t.company)), 0);
        QCOMPARE(claves(t.company), (QStringList{"v:s1:03", "v:s2:03"}));

        runTask(ConexionFact::guardar(testDatabase(), t.company, base, "tok"));
        // The service now answers too late for the 300 ms limit. The single request shows that the
        // run gives up after s1 times out and does not try s2, so the order of the queue is kept.
        factTimeouts().emision = 300;
        FakeAnswer late = FakeAnswer::json(documento("s1", "03"));
        late.delayMs = 1500;
        t.server.setAnswer(late);
        QCOMPARE(runTask(fs().procesarCola(t.company)), 0);
        QCOMPARE(t.server.count(), size_t(1));
        QCOMPARE(claves(t.company), (QStringList{"v:s1:03", "v:s2:03"}));

        runTask(ConexionFact::guardar(testDatabase(), t.company, base, ""));
        QCOMPARE(runTask(fs().procesarCola(t.company)), 0);
        QCOMPARE(t.server.count(), size_t(1));
        QCOMPARE(runTask(fs().pendientesEnCola(t.company)), 2);
    }

    void aRunAskedForDuringAnotherReturnsZero()
    {
        Connected t;
        const QString base = t.server.url() + "/api";
        runTask(ConexionFact::guardar(testDatabase(), t.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
        for (const char* id : {"s1", "s2"})
            QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale(id), "03", std::nullopt)));
        runTask(ConexionFact::guardar(testDatabase(), t.company, base, "tok"));
        // Each answer is held back for 200 ms so that the first run is still busy when the second
        // one is asked for.
        t.server.setHandler([](const FakeRequest& r) {
            FakeAnswer a = FakeAnswer::json(documento(r.json().value("sale_id", std::string()), "03"));
            a.delayMs = 200;
            return a;
        });
        // The call alone starts the run, and it holds its guard from then on. The second call
        // returns 0 without touching the queue, and the first still sends both entries when it is
        // awaited.
        auto first = fs().procesarCola(t.company);
        QCOMPARE(runTask(fs().procesarCola(t.company)), 0);
        Company otra;
        otra.id = QStringLiteral("c2");
        QCOMPARE(runTask(fs().procesarCola(otra)), 0); // another company is not blocked (and has nothing)
        QCOMPARE(runTask(std::move(first)), 2);
        QCOMPARE(t.server.count(), size_t(2));
        // The guard is released once the run ends.
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale("s3"), "03", std::nullopt)) ==
                std::nullopt);
    }

    // Only a document settles an entry: whatever else the service answers
    // with a success status stops the run and keeps every entry.
    void unreadableAnswersKeepTheQueue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("HTML page") << 200 << "<html><body>Mantenimiento</body></html>" << "text/html";
        QTest::newRow("empty body") << 200 << "" << "application/json";
        QTest::newRow("204") << 204 << "" << "application/json";
        QTest::newRow("JSON list") << 200 << R"([{"id":"doc-s1","numero":"B001-1"}])" << "application/json";
        QTest::newRow("JSON text") << 200 << R"("ok")" << "application/json";
        QTest::newRow("empty object") << 200 << "{}" << "application/json";
        QTest::newRow("id without number") << 201 << R"({"id":"doc-s1","tipo_doc":"03"})" << "application/json";
        QTest::newRow("302 not followed") << 302 << "" << "text/html";
        // The run the shell starts after every sign-in: walked recursively,
        // this answer would end the program at each start.
        QTest::newRow("nested 400,000 deep")
            << 200
            << QString::fromStdString(R"({"id":"d1","numero":"B001-1","mensaje":)" + std::string(400000, '[')
                                      + std::string(400000, ']') + "}")
            << "application/json";
    }
    void unreadableAnswersKeepTheQueue()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        Connected t;
        queueWhileOffline(t, {{"s1", "03"}, {"s2", "01"}});
        FakeAnswer a;
        a.status = status;
        a.body = body.toStdString();
        a.contentType = contentType.toStdString();
        t.server.setAnswer(a);
        QCOMPARE(runTask(fs().procesarCola(t.company)), 0);
        // One request for two entries: the run stops at the first unreadable answer instead of
        // putting the same question for each sale.
        QCOMPARE(t.server.count(), size_t(1));
        QCOMPARE(claves(t.company), (QStringList{"v:s1:03", "v:s2:01"}));
        QCOMPARE(pref("cpe_s1_03"), QStringLiteral("<missing>"));
        // The key a document without a type would be cached under. Checking it catches a half-read
        // answer being stored in a place where nobody would look for it.
        QCOMPARE(pref("cpe_s1_"), QStringLiteral("<missing>"));

        // The direct emission reads the same answer as unreadable: queued.
        QVERIFY(failureOf<FacturacionEncolada>(fs().emitirVenta(t.company, sale("s3"), "03", std::nullopt)));
        QCOMPARE(claves(t.company), (QStringList{"v:s1:03", "v:s2:01", "v:s3:03"}));
        QCOMPARE(pref("cpe_s3_03"), QStringLiteral("<missing>"));
    }

    // A refresh or an annulment may replace the cached document only with another real one. The
    // cached text is compared whole after both failures.
    void aRefreshAnsweringNoDocumentKeepsTheCachedOne()
    {
        Connected t;
        t.server.queueAnswer(FakeAnswer::json(documento("s1", "03")));
        QVERIFY(runTask(fs().actualizar(t.company, "s1", "03")));
        const QString cached = pref("cpe_s1_03");
        t.server.queueAnswer(FakeAnswer::json(ojson::object()));
        QVERIFY(failureOf<RespuestaIlegible>(fs().actualizar(t.company, "s1", "03")));
        ojson original = documento("s1", "03");
        original["numero"] = "";
        // The annulment answer is rejected when its parts are not documents: here the note is an
        // empty object, and the original has lost its number.
        t.server.queueAnswer(FakeAnswer::json({{"nota_credito", ojson::object()}, {"original", original}}));
        QVERIFY(failureOf<RespuestaIlegible>(fs().anular(t.company, "s1", CpeInfo{}, "x")));
        QCOMPARE(pref("cpe_s1_03"), cached);
    }

    void theEntryIsOnDiskWhileTheAnswerIsAwaited()
    {
        Connected t;
        FakeAnswer late = FakeAnswer::json(documento("s1", "03"));
        late.delayMs = 600;
        t.server.setAnswer(late);
        bool done = false;
        std::optional<CpeInfo> issued;
        auto emission = [&]() -> QCoro::Task<void> {
            issued = co_await fs().emitirVenta(t.company, sale("s1"), "03", std::nullopt);
            done = true;
        };
        auto running = emission();
        // Waits until the fake has received the request. From here until the answer arrives 600 ms
        // after, the entry has to be readable from the file.
        QTRY_COMPARE(t.server.count(), size_t(1));
        QVERIFY(!done);
        // Killed now, the sale would still have its document queued.
        const ojson onDisk = colaEnDisco(t.db.file("kalmora.db"), t.company.id);
        QCOMPARE(onDisk.size(), size_t(1));
        QCOMPARE(onDisk.at(0).at("clave"), ojson("v:s1:03"));
        QCOMPARE(onDisk.at(0).at("body"), CuerposFact::venta(t.company, sale("s1"), "03", std::nullopt));
        QCOMPARE(t.server.last().json().at("sale_id"), ojson("s1"));

        // A queue run meanwhile leaves the entry to the emission on its way.
        QCOMPARE(runTask(fs().procesarCola(t.company)), 0);
        QCOMPARE(t.server.count(), size_t(1));

        QTRY_VERIFY(done);
        QCOMPARE(issued->numero, QStringLiteral("B001-1"));
        QCOMPARE(colaEnDisco(t.db.file("kalmora.db"), t.company.id), ojson::array());
        QCOMPARE(CpeInfo::fromJson(parseJson(pref("cpe_s1_03"))).id, QStringLiteral("doc-s1"));
    }

    // A queue run leaves the entry whose direct emission is on its way and
    // sends the ones after it, in their order.
    void aQueueRunSkipsTheEntryBeingSentAndGoesOn()
    {
        Connected t;
        // Shared and atomic, because the handler reads the flag on the fake's thread while the
        // test writes it, and the handler's copy of the pointer may outlive this function's own.
        auto release = std::make_shared<std::atomic<bool>>(false);
        // Declared after t and so destroyed before it. If a check fails and the test returns
        // early, the flag is set first and the waiting handler can finish before the server is
        // torn down.
        struct Released {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Released() { *flag = true; } // never leaves the fake's thread waiting
        } released{release};
        t.server.setHandler([release](const FakeRequest& r) {
            const std::string id = r.json().value("sale_id", std::string());
            // Only s2 is held back; the answers for s1 and s3 must come through while it waits, or
            // the run further down would not finish.
            while (id == "s2" && !*release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return FakeAnswer::json(documento(id, "03"));
        });
        queueWhileOffline(t, {{"s1", "03"}});
        bool done = false;
        auto direct = [&]() -> QCoro::Task<void> {
            co_await fs().emitirVenta(t.company, sale("s2"), "03", std::nullopt);
            done = true;
        };
        auto running = direct();
        // The emission of s2 must have reached the fake before the next step, because
        // queueWhileOffline points the same company's connection at a closed port for a while.
        QTRY_COMPARE(t.server.count(), size_t(1));
        queueWhileOffline(t, {{"s3", "03"}});
        QCOMPARE(claves(t.company), (QStringList{"v:s1:03", "v:s2:03", "v:s3:03"}));

        // Sends s1 and s3 and passes over s2. With the request already waiting that makes three,
        // in the order s2, s1, s3.
        QCOMPARE(runTask(fs().procesarCola(t.company)), 2);
        const auto reqs = t.server.requests();
        QCOMPARE(reqs.size(), size_t(3));
        QCOMPARE(reqs[1].json().at("sale_id"), ojson("s1"));
        QCOMPARE(reqs[2].json().at("sale_id"), ojson("s3"));
        QCOMPARE(claves(t.company), QStringList{"v:s2:03"});

        *release = true;
        QTRY_VERIFY(done);
        QCOMPARE(claves(t.company), QStringList{});
        QCOMPARE(t.server.count(), size_t(3));
    }

    // The entry is written before sending, so an error answer has to take it away again, but only
    // if this emission created it. For s1 the queue ends empty; for s2, which was already queued,
    // the entry remains even though the caller gets the error.
    void anErrorAnswerSettlesTheEntryWrittenBeforeSending()
    {
        Connected t;
        t.server.setAnswer(FakeAnswer::json({{"error", "RUC del cliente no válido"}}, 422));
        QVERIFY(failureOf<FacturacionException>(fs().emitirVenta(t.company, sale("s1"), "01", std::nullopt)));
        QCOMPARE(claves(t.company), QStringList{});
        // An entry of an earlier failed attempt stays for the queue's rules.
        queueWhileOffline(t, {{"s2", "03"}});
        t.server.setAnswer(FakeAnswer::json({{"error", "Mantenimiento"}}, 503));
        QVERIFY(failureOf<FacturacionException>(fs().emitirVenta(t.company, sale("s2"), "03", std::nullopt)));
        QCOMPARE(claves(t.company), QStringList{"v:s2:03"});
    }

    void twoProcessesQueueingKeepEveryEntry()
    {
        Connected t;
        runTask(ConexionFact::guardar(testDatabase(), t.company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "tok"));
        // The helper program must be built into the same directory as this test. The check prints
        // the path it looked for, which is more useful than a process that fails to start.
        const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/services_queue_writer");
        QVERIFY2(QFileInfo::exists(helper), qPrintable(helper));
        QProcess a;
        QProcess b;
        // Forwards the helpers' error output to this test's own, so a failure inside a child
        // process can be read in the test log.
        a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        b.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        a.start(helper, {QStringLiteral("a"), QStringLiteral("200")});
        b.start(helper, {QStringLiteral("b"), QStringLiteral("200")});
        // Both processes are started before either is waited for, so their writes overlap. The
        // limit is 240,000 ms, four minutes for each wait.
        QVERIFY(a.waitForFinished(240000));
        QVERIFY(b.waitForFinished(240000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        const QStringList all = claves(t.company);
        // 200 entries from each process make 400. The size of the list shows that none was lost,
        // the size of the set that none was stored twice, and the two sampled keys come from the
        // first process's start and the second one's end.
        QCOMPARE(all.size(), 400);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 400);
        QVERIFY(all.contains("v:a0:03") && all.contains("v:b199:03"));
    }

    void emptyOrMissingQueue()
    {
        Connected t;
        QCOMPARE(runTask(fs().pendientesEnCola(t.company)), 0);
        QCOMPARE(runTask(fs().ventasEnCola(t.company)), QSet<QString>{});
        QCOMPARE(runTask(fs().procesarCola(t.company)), 0);
        runTask(testDatabase().setPref(ColaFact::prefCola("c1"), ""));
        QCOMPARE(runTask(fs().pendientesEnCola(t.company)), 0);
        // The first entry has a number where a sale id should be. It still counts as pending,
        // since it sits in the queue, but it names no sale, so only s9 is listed.
        runTask(testDatabase().setPref(ColaFact::prefCola("c1"),
                                                R"([{"clave":"a","sale_id":7},{"clave":"b","sale_id":"s9"}])"));
        QCOMPARE(runTask(fs().pendientesEnCola(t.company)), 2);
        QCOMPARE(runTask(fs().ventasEnCola(t.company)), QSet<QString>{"s9"});
        QCOMPARE(t.server.count(), size_t(0));
    }

    void actualizarAsksTheServiceAndCaches()
    {
        Connected t;
        t.server.queueAnswer(FakeAnswer::json(documento("s1", "01")));
        const auto cpe = runTask(fs().actualizar(t.company, "s1", "01"));
        QVERIFY(cpe);
        const FakeRequest r = t.server.last();
        QCOMPARE(r.method + " " + r.path, std::string("POST /api"));
        // The body is compared as raw text, which fixes the order of the fields as well as their
        // values.
        QCOMPARE(r.body, std::string(R"({"operacion":"consultar","sale_id":"s1","tipo_doc":"01"})"));
        QCOMPARE(parseJson(pref("cpe_s1_01")), cpe->toJson());

        // For a lookup, 404 is an ordinary answer meaning that there is no document, so it gives
        // an empty result. Any other error, such as the 500 below, is thrown, and neither writes
        // to the cache.
        t.server.queueAnswer(FakeAnswer::json({{"error", "No existe"}}, 404));
        QCOMPARE(runTask(fs().actualizar(t.company, "s2", "03")), std::nullopt);
        t.server.queueAnswer(FakeAnswer::json({{"error", "Fallo interno"}}, 500));
        auto e = failureOf<FacturacionException>(fs().actualizar(t.company, "s2", "03"));
        QVERIFY(e && e->status == 500);
        QCOMPARE(pref("cpe_s2_03"), QStringLiteral("<missing>"));
    }

    void anularCachesTheOriginalAndReturnsTheNote()
    {
        Connected t;
        ojson original = documento("s1", "01");
        // The number of the credit note travels inside the original. After caching, it is read
        // back from there as numeroAnulacion, so the sale's document itself shows that it was
        // voided.
        original["anulacion"] = {{"numero", "FC01-4"}};
        ojson nota = documento("s1", "07");
        nota["numero"] = "FC01-4";
        t.server.setAnswer(FakeAnswer::json({{"nota_credito", nota}, {"original", original}}));
        CpeInfo doc;
        doc.id = QStringLiteral("doc-s1");
        const CpeInfo nc = runTask(fs().anular(t.company, "s1", doc, "Error en el RUC"));
        QCOMPARE(nc.tipoDoc, QStringLiteral("07"));
        QCOMPARE(nc.numero, QStringLiteral("FC01-4"));
        QCOMPARE(t.server.last().body,
                 std::string(R"({"operacion":"anular","id":"doc-s1","motivo":"Error en el RUC","modo":"nota_credito"})"));
        QCOMPARE(runTask(fs().cacheDeVenta("s1"))->numeroAnulacion, std::optional<QString>("FC01-4"));
        // The credit note goes to the caller only. Just the updated original is cached, under its
        // own type 01.
        QCOMPARE(pref("cpe_s1_07"), QStringLiteral("<missing>"));

        // A refused annulment is reported and not queued: the queue's key was never even created.
        t.server.setAnswer(FakeAnswer::json({{"error", "Ya anulado"}}, 409));
        QVERIFY(failureOf<FacturacionException>(fs().anular(t.company, "s1", doc, "x")));
        QCOMPARE(pref(ColaFact::prefCola("c1")), QStringLiteral("<missing>"));
    }

    void anIssuedCreditNoteIsReturnedWhenTheVoidedCopyCannotBeWritten()
    {
        Connected t;
        ojson original = documento("s1", "01");
        original["anulacion"] = {{"numero", "FC01-4"}};
        ojson nota = documento("s1", "07");
        nota["numero"] = "FC01-4";
        t.server.setAnswer(FakeAnswer::json({{"nota_credito", nota}, {"original", original}}));
        // Makes each insert of a cached document fail with a known message. The pattern covers
        // only keys that begin with cpe, so other preferences can still be written.
        execOnFile(t.db.file("kalmora.db"), "CREATE TRIGGER no_cpe BEFORE INSERT ON local_prefs "
                                            "WHEN NEW.key LIKE 'cpe_%' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
        CpeInfo doc;
        doc.id = QStringLiteral("doc-s1");
        // The service issued the note: the caller hears it, and may void the sale.
        const CpeInfo nc = runTask(fs().anular(t.company, "s1", doc, "Error en el RUC"));
        QCOMPARE(nc.numero, QStringLiteral("FC01-4"));
        QCOMPARE(pref(CacheDocumentos::prefCpe("s1", "01")), QStringLiteral("<missing>"));
        QFile log(t.db.file("kalmora.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(QStringLiteral("La nota de crédito FC01-4 de la venta s1 fue emitida")) &&
                     logged.contains(QStringLiteral("disco lleno")),
                 qPrintable(logged));
    }

    void cacheDeVentaPrefersTheFactura()
    {
        // Needs the database alone: cacheDeVenta answers from stored preferences, so there is
        // neither a connection nor a fake service.
        OpenDatabase db;
        QCOMPARE(runTask(fs().cacheDeVenta("s1")), std::nullopt);
        CpeInfo boleta;
        boleta.tipoDoc = "03";
        boleta.numero = "B001-1";
        runTask(testDatabase().setPref("cpe_s1_03", jsonDump(boleta.toJson())));
        QCOMPARE(runTask(fs().cacheDeVenta("s1"))->numero, QStringLiteral("B001-1"));
        CpeInfo factura;
        factura.tipoDoc = "01";
        factura.numero = "F001-9";
        runTask(testDatabase().setPref("cpe_s2_01", jsonDump(factura.toJson())));
        QCOMPARE(runTask(fs().cacheDeVenta("s2"))->numero, QStringLiteral("F001-9"));
        // The factura is stored beside the boleta that s1 already has, without removing it. The
        // answer changes from B001-1 to F001-9, so the type decides which one is returned.
        runTask(testDatabase().setPref("cpe_s1_01", jsonDump(factura.toJson())));
        QCOMPARE(runTask(fs().cacheDeVenta("s1"))->numero, QStringLiteral("F001-9"));
    }
};

// Creates an application object without a GUI, which supplies the event loop that the coroutines
// and the QTRY macros need. The class is declared in a .cpp file, so the moc output has to be
// included after it.
QTEST_GUILESS_MAIN(TestFacturacionEmision)
#include "test_facturacion_emision.moc"
