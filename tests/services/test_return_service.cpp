// A return of part of a sale with an accepted boleta: the credit note for the
// returned lines goes to the invoicing service over HTTP, waits in the queue
// while the service cannot be reached, and the return stands either way.

#include "data/app_database.h"
#include "data/return_repo.h"
#include "data/sale_repo.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/cola_fact.h"
#include "services/invoicing/facturacion_service.h"
#include "services/returns/return_service.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "support/seeded_database.h"

#include <QtTest>

using ojson = nlohmann::ordered_json;
using DB = SeededDatabase;

namespace {

// The setting shared by the tests: a seeded database, a local HTTP server in the role of the
// invoicing service, and a company whose saved connection points at that server. A test sells,
// sets the server's next answer and then gives goods back.
struct Shop {
    // Members are built in this order, so the database and the server exist before the constructor
    // body saves the connection.
    DB db;
    FakeInvoicingServer server;
    Company company;
    User ana;

    Shop()
    {
        company.id = DB::companyId;
        company.name = QStringLiteral("Bodega Kalmora");
        company.currencySymbol = QStringLiteral("S/");
        company.taxRate = 18;
        company.pricesIncludeTax = true;
        // The address has to include the server's own url, and the "/api" part is what the tests
        // later see as the request path.
        runTask(ConexionFact::guardar(testDatabase(), company, server.url() + QStringLiteral("/api"), QStringLiteral("tok")));
        ana.id = DB::adminId;
        ana.companyId = DB::companyId;
        ana.name = QStringLiteral("Ana Admin");
        ana.role = QStringLiteral("admin");
    }

    // 3 arroz (4.50) and 1 leche (4.20) to Juan Perez, less the discount.
    Sale sell(double discount = 0)
    {
        // The branch, customer and products are filled in by hand but carry the ids of seeded
        // rows, so the sale refers to records that exist.
        Branch b;
        b.id = DB::branchId;
        b.companyId = DB::companyId;
        b.name = QStringLiteral("Tienda Centro");
        Customer juan;
        juan.id = db.dniCustomerId;
        juan.companyId = DB::companyId;
        juan.name = QStringLiteral("Juan Perez");
        juan.docType = QStringLiteral("DNI");
        juan.docNumber = QStringLiteral("12345678");
        auto lineOf = [](const QString& id, const QString& name, double quantity, double price) {
            CartLine l;
            l.product.id = id;
            l.product.companyId = DB::companyId;
            l.product.name = name;
            l.product.barcode = QStringLiteral("775");
            l.quantity = quantity;
            l.unitPrice = price;
            return l;
        };
        // Totals 3 x 4.50 + 4.20 = 17.70 before the discount. The sale goes through the
        // repository, so its items have the ids that giveBack() needs and the stock goes down.
        // Arroz must stay first in the list, because giveBack() takes item 0.
        return runTask(SaleRepo(testDatabase(), DB::companyId)
                           .createSale(b, juan, {lineOf(db.arrozId, "Arroz", 3, 4.5), lineOf(db.lecheId, "Leche", 1, 4.2)},
                                       "Efectivo", "publico", 20, discount, 18, true, ana));
    }

    // Returns the given quantity of arroz, the first item of the sale. The document is the one
    // issued for the sale, and nullopt stands for a sale without any.
    ReturnService::Outcome giveBack(const Sale& sale, double arroz, std::optional<CpeInfo> document)
    {
        return runTask(ReturnService::returnItems(fs(), company, sale, std::move(document), {{sale.items.at(0).id, arroz}},
                                                  QStringLiteral("Empaque roto"), QStringLiteral("Efectivo"), ana));
    }
};

// An accepted document for the sale. Its number B001-7 is expected in the credit note split into
// series B001 and number 7.
CpeInfo boleta()
{
    CpeInfo b;
    b.id = QStringLiteral("doc-1");
    b.tipoDoc = QStringLiteral("03");
    b.numero = QStringLiteral("B001-7");
    b.estado = QStringLiteral("ACEPTADO");
    b.aceptado = true;
    return b;
}

// The service's answer to a credit note it accepts. The list of pairs becomes a JSON object.
ojson note()
{
    return {{"id", "nc-1"}, {"tipo_doc", "07"}, {"numero", "BC01-1"}, {"estado", "ACEPTADO"}, {"aceptado", true}};
}

// Keys of the documents waiting for this company, in queue order.
QStringList queueKeys(const Company& c)
{
    QStringList keys;
    // The queue is a JSON array kept in a preference. Before anything was ever queued there is no
    // value, and "[]" makes that an empty list.
    const ojson cola = parseJson(runTask(testDatabase().getPref(ColaFact::prefCola(c.id))).value_or("[]"));
    for (const auto& e : cola)
        keys << jsonText(e.at("clave"));
    return keys;
}

} // namespace

class TestReturnService : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row.
    void init() { renewFact(); }

    void creditNoteForTheReturnedLines_data()
    {
        // The second column is the sale's discount that falls on the returned goods: 4.50 - 4.25 =
        // 0.25.
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("expectedDiscount");
        QTest::newRow("no discount") << 0.0 << 0.0;
        // 17.70 less 1.00: 1 arroz refunds 4.50 x 16.70 / 17.70 = 4.25.
        QTest::newRow("with the sale's discount") << 1.0 << 0.25;
    }

    void creditNoteForTheReturnedLines()
    {
        QFETCH(double, discount);
        QFETCH(double, expectedDiscount);
        Shop shop;
        const Sale sale = shop.sell(discount);
        // Set before the return, because returnItems() sends the note as part of the same call.
        shop.server.setAnswer(FakeAnswer::json(note()));

        const ReturnService::Outcome out = shop.giveBack(sale, 1, boleta());
        QCOMPARE(out.noteState, ReturnService::NoteState::Issued);
        QCOMPARE(out.note->numero, QStringLiteral("BC01-1"));
        // The sale took 3 and the return puts 1 back, from a seeded stock of 50.
        QCOMPARE(shop.db.stockOf(shop.db.arrozId), 48.0);

        QCOMPARE(shop.server.count(), size_t(1));
        const FakeRequest request = shop.server.last();
        QCOMPARE(request.method + " " + request.path, std::string("POST /api"));
        const ojson body = request.json();
        QCOMPARE(body["operacion"], "emitir");
        QCOMPARE(body["tipo_doc"], "07");
        // The note is filed under the return and not under the sale. The prefix here ends in a
        // hyphen, while the queue key of the same return uses an underscore.
        QCOMPARE(body["sale_id"], ("devolucion-" + out.saleReturn.id).toStdString());
        QCOMPARE(body["doc_afectado"]["tipo_doc"], "03");
        QCOMPARE(body["doc_afectado"]["serie"], "B001");
        QCOMPARE(body["doc_afectado"]["correlativo"], 7);
        QCOMPARE(body["motivo"]["codigo"], "07");
        // The reason typed as "Empaque roto" is sent in capitals.
        QCOMPARE(body["motivo"]["descripcion"], "EMPAQUE ROTO");
        QCOMPARE(body["cliente"]["numDoc"], "12345678");
        QCOMPARE(body["cliente"]["tipoDoc"], "1");
        QCOMPARE(body["items"].size(), size_t(1));
        QCOMPARE(body["items"][0]["descripcion"], "Arroz");
        QCOMPARE(body["items"][0]["cantidad"].get<double>(), 1.0);
        // The line keeps the full unit price. The discount travels apart in descuento_global, so
        // lowering this price as well would subtract it twice.
        QCOMPARE(body["items"][0]["precioUnitario"].get<double>(), 4.5);
        QCOMPARE(body["items"][0]["afectacion"], "10");
        // A missing field counts as 0.0, so the row without discount passes whether the field is
        // left out or sent as zero.
        QCOMPARE(body.value("descuento_global", 0.0), expectedDiscount);
        // Compared in cents, which avoids differences from floating point: 4.50 - 0.25 is 425
        // cents.
        QCOMPARE(Cents::fromDouble(out.saleReturn.total), Cents::fromDouble(4.5 - expectedDiscount));

        // The issued note can be found by the id of the return, without asking the server again.
        const std::optional<CpeInfo> cached = runTask(fs().notaDeDevolucion(out.saleReturn.id));
        QVERIFY(cached);
        QCOMPARE(cached->numero, QStringLiteral("BC01-1"));
        QVERIFY(queueKeys(shop.company).isEmpty());
    }

    // Offline: the return is recorded, the note waits in the queue and goes
    // with the next run, which caches it under the return.
    void noteWaitsInTheQueueWhileOffline()
    {
        Shop shop;
        const Sale sale = shop.sell();
        // A dropped connection gives no answer at all, which must count as a note still to be sent
        // and not as a refusal.
        FakeAnswer dropped;
        dropped.dropConnection = true;
        shop.server.setAnswer(dropped);

        const ReturnService::Outcome out = shop.giveBack(sale, 2, boleta());
        QCOMPARE(out.noteState, ReturnService::NoteState::Queued);
        // The goods are back in stock although the note has not left: 50 - 3 + 2.
        QCOMPARE(shop.db.stockOf(shop.db.arrozId), 49.0);
        QCOMPARE(shop.db.scalar("SELECT COUNT(*) FROM sale_returns").toInt(), 1);
        QCOMPARE(queueKeys(shop.company), QStringList{"devolucion_" + out.saleReturn.id});
        QVERIFY(runTask(fs().notaDevolucionEnCola(shop.company, out.saleReturn.id)));
        QVERIFY(!runTask(fs().notaDeDevolucion(out.saleReturn.id)));

        shop.server.setAnswer(FakeAnswer::json(note()));
        // The result counts the one queued note that went through.
        QCOMPARE(runTask(fs().procesarCola(shop.company)), 1);
        // The queued note must still hold the returned quantity of 2, not the 3 that were sold.
        QCOMPARE(shop.server.last().json()["items"][0]["cantidad"].get<double>(), 2.0);
        QVERIFY(queueKeys(shop.company).isEmpty());
        QCOMPARE(runTask(fs().notaDeDevolucion(out.saleReturn.id))->numero, QStringLiteral("BC01-1"));
    }

    // The service refuses the note: the return stands, nothing is queued and
    // the service's reason is told.
    void refusedNoteKeepsTheReturn()
    {
        Shop shop;
        const Sale sale = shop.sell();
        // An error status with a reason is a final answer, in contrast to the dropped connection,
        // so sending the same note later would not help.
        shop.server.setAnswer(FakeAnswer::json({{"error", "Documento afectado no existe"}}, 422));
        const ReturnService::Outcome out = shop.giveBack(sale, 1, boleta());
        QCOMPARE(out.noteState, ReturnService::NoteState::Refused);
        QVERIFY2(out.problem.contains("Documento afectado no existe"), qPrintable(out.problem));
        QCOMPARE(shop.db.scalar("SELECT COUNT(*) FROM sale_returns").toInt(), 1);
        QVERIFY(queueKeys(shop.company).isEmpty());
    }

    // A sale with no accepted document (a note of sale, a rejected boleta)
    // gets no credit note.
    void noNoteWithoutAnAcceptedDocument()
    {
        // Both returns below take 1 of the 3 arroz of the same sale, so together they stay within
        // what was sold.
        Shop shop;
        const Sale sale = shop.sell();
        CpeInfo rejected = boleta();
        rejected.aceptado = false;
        rejected.estado = QStringLiteral("RECHAZADO");
        QCOMPARE(shop.giveBack(sale, 1, std::nullopt).noteState, ReturnService::NoteState::None);
        QCOMPARE(shop.giveBack(sale, 1, rejected).noteState, ReturnService::NoteState::None);
        // The server must not be contacted at all, which the note state alone would not show.
        QCOMPARE(shop.server.count(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestReturnService)
#include "test_return_service.moc"
