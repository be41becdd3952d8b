/*
 * Drives the sales screen as a cashier would, through its search box, range button, row menu and
 * dialogs, against a seeded database and a fake invoicing server. A test inserts its sales and
 * cached documents first, then builds the screen, which waits for its first load, and runs each
 * later step that reloads the list inside a wait for the loaded signal. Results are read from four
 * places: the row chips and menu values, the snack text, the status column in the database, and
 * the requests the server recorded. The server's answers are switched through flags that its
 * handler reads at each request, so one test can have an annulment refused and then accepted.
 */
#include "data/app_database.h"
#include "data/sale_rows.h"
#include "pos_test_fixture.h"
#include "core/fire_and_forget.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "ui/root/kalmora_app.h"
#include "ui/sales/sale_dialogs.h"
#include "ui/sales/sales_rows.h"
#include "ui/sales/sales_rules.h"
#include "ui/sales/sales_screen.h"
#include "ui/widgets/screen_header.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QDateEdit>
#include <QtTest>
#include <atomic>
#include <memory>

using ojson = nlohmann::ordered_json;
using DB = SeededDatabase;

namespace {

// Names a request by the "operacion" of its JSON body, or by its path if there is none:
// {"operacion":"emitir"} gives "/emitir". The handler and the counting methods both go through
// here, so they agree on what a request is.
std::string operation(const FakeRequest& r)
{
    const auto body = r.json();
    if (body.is_object() && body.contains("operacion"))
        return "/" + body["operacion"].get<std::string>();
    return r.path;
}

// Inserts a sale of the seeded company, branch and admin user and returns its id. The list shows
// the number padded to eight digits, so number 3 appears as NV01-00000003.
QString sale(qint64 number, const QDateTime& when, double total, const QString& status = "emitida",
             const QString& customer = "Cliente varios", const QString& doc = {})
{
    SaleRow r;
    r.companyId = DB::companyId;
    r.branchId = DB::branchId;
    r.branchName = "Tienda Centro";
    r.userId = DB::adminId;
    r.number = number;
    r.date = when;
    r.total = total;
    r.status = status;
    r.customerName = customer;
    r.customerDoc = doc;
    return insertSale(r);
}

// Stores the document as the one already known for the sale, under the key of type "03". The tests
// call it before the screen is built, so that the first load finds it.
void cacheDocument(const QString& saleId, const std::string& json)
{
    runTask(testDatabase().setPref(CacheDocumentos::prefCpe(saleId, "03"), QString::fromStdString(json)));
}

// The id matters: an annulment has to send "doc-1", and the tests compare the request with it.
const std::string acceptedBoleta =
    R"({"id":"doc-1","tipo_doc":"03","numero":"B001-7","estado":"ACEPTADO","aceptado":true})";
// Still without an answer from the tax office, which is why voiding such a sale takes the plain
// confirmation and no credit note.
const std::string pendingBoleta =
    R"({"id":"doc-2","tipo_doc":"03","numero":"B001-8","estado":"PENDIENTE","pendiente":true})";

// The invoicing service: enabled configuration, documents for every
// emission (accepted), and the credit note of an annulment unless refused.
struct Service {
    // Each test declares its Service before its PosSession, so the server is destroyed after the
    // session that talks to it.
    FakeInvoicingServer server;
    std::atomic<bool> refuseCreditNote{false};
    // How the emissions are answered: after this long, with this status.
    std::atomic<int> emitDelayMs{0};
    // A value of 400 or more turns every emission into an error answer with this status; anything
    // lower gives the accepted document.
    std::atomic<int> emitStatus{200};

    Service()
    {
        // The handler captures this and looks at the flags on every request, so the object must
        // stay where it was built, and a flag changed in mid-test takes effect from the next
        // request.
        server.setHandler([this](const FakeRequest& r) {
            const std::string op = operation(r);
            if (op == "/config")
                return FakeAnswer::json(ojson::parse(R"({"habilitado": true, "ambiente": "demo"})"));
            // Tested before the accepting branch below, which would otherwise take every emission.
            // The delay applies to a refusal as well, so both outcomes can be caught while the
            // send is under way.
            if (op == "/emitir" && emitStatus >= 400) {
                FakeAnswer refused = FakeAnswer::json(ojson::parse(R"({"error": "Cliente no válido"})"), emitStatus);
                refused.delayMs = emitDelayMs;
                return refused;
            }
            if (op == "/emitir") {
                ojson doc = ojson::parse(R"({"id":"doc-9","numero":"B001-9","estado":"ACEPTADO","aceptado":true})");
                // The type asked for is echoed back, so the answer is a document of the kind the
                // screen requested: "03" in, "03" out.
                doc["tipo_doc"] = r.json().value("tipo_doc", std::string());
                FakeAnswer accepted = FakeAnswer::json(doc);
                accepted.delayMs = emitDelayMs;
                return accepted;
            }
            if (op == "/anular") {
                // The refusal carries its text in "error", and the screen is expected to show that
                // text unchanged.
                if (refuseCreditNote)
                    return FakeAnswer::json(ojson::parse(R"({"error": "Comprobante fuera de plazo"})"), 422);
                // A successful annulment returns two documents: the new credit note, and the
                // original, now ANULADO and pointing to the note's number. The original keeps the
                // id "doc-1" of the cached boleta, so it describes the same document.
                return FakeAnswer::json(ojson::parse(
                    R"({"nota_credito":{"id":"nc-1","tipo_doc":"07","numero":"BC01-1","estado":"ACEPTADO","aceptado":true},)"
                    R"("original":{"id":"doc-1","tipo_doc":"03","numero":"B001-7","estado":"ANULADO","aceptado":true,)"
                    R"("anulacion":{"numero":"BC01-1"}}})"));
            }
            // Any other operation gets an empty object, so calls a test does not care about still
            // receive an answer.
            return FakeAnswer::json(ojson::object());
        });
    }
    // Counts from the start of the test, since the recorded requests are not cleared between
    // steps: after one refused and one accepted annulment the count is 2.
    int count(const std::string& op) const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += operation(r) == op;
        return n;
    }
    FakeRequest lastOf(const std::string& op) const
    {
        // Runs through the whole list so that a later match replaces an earlier one. With no match
        // the result is a default request, so the tests check the count first or rely on the body
        // comparison to fail.
        FakeRequest found;
        for (const auto& r : server.requests()) {
            if (operation(r) == op)
                found = r;
        }
        return found;
    }
};

// A visible window with the screen in it, plus shortcuts for reading what it shows. It keeps a
// reference to the session and passes the session's holders to the screen, so the session must be
// declared first and outlive it.
struct Screen {
    PosSession& s;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its Qt parent; deleting it here as well would destroy it twice.
    SalesScreen* screen = nullptr;

    explicit Screen(PosSession& session, int width = 1200) : s(session)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 760);
        screen = new SalesScreen(*s.auth, *s.sync, s.facturacion, window.get());
        screen->resize(width, 760);
        window->show();
        // The macro leaves the enclosing function when it fails. Inside a lambda it leaves only
        // the lambda, which also lets the same pattern work in functions of any return type. Once
        // this has passed, the rows can be read.
        [&] { QTRY_VERIFY(!screen->loading()); }();
    }

    template <typename F>
    void reloading(F fn)
    {
        // The spy has to exist before fn runs, or a load that finishes inside fn would be missed
        // and the wait would run out. Only a load finished after this point counts, so an earlier
        // one cannot satisfy the wait.
        QSignalSpy loads(screen, &SalesScreen::loaded);
        fn();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), 10000); }();
    }
    // The emission entries of the menu depend on the configuration, which arrives separately from
    // the rows. Tests that compare those entries wait here first.
    void waitConfig()
    {
        [&] { QTRY_VERIFY(screen->invoicingConfig().habilitado); }();
    }
    int rows() const { return screen->model()->rowCount(); }
    // Negative when the sale is not in the list, which is how the tests check that a sale is
    // filtered out. The value is only good until the next reload, so it is looked up again for
    // each use.
    int row(const QString& id) const { return screen->model()->rowOf(id); }
    QString subtitle() const { return screen->findChild<QLabel*>("headerSubtitle")->text(); }
    QStringList chips(const QString& id) const
    {
        return screen->model()->index(row(id)).data(SalesRowsModel::ChipsRole).toStringList();
    }
    // Reads the database and not the list, so it shows what was really stored even when the rows
    // have not been reloaded.
    QString status(const QString& id) const
    {
        return s.db.scalar("SELECT status FROM sales WHERE id = ?", {id}).toString();
    }
};

// Changes the database without going through the screen or the services. The tests use it to play
// another computer's change, or to set columns that the insert helper does not take.
void sql(const QString& statement, const QVariantList& args)
{
    // The statement and its arguments are copied into the closure, so the work does not depend on
    // the caller's variables.
    auto work = [statement, args](SqlExecutor& ex) { ex.exec(statement, args); };
    runTask(testDatabase().run(std::move(work)));
}

// An address on this machine at a closed port, so connecting fails without any real network being
// involved.
QString offline()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
}

// The sale's boleta queued while the service could not be reached.
void queueBoleta(PosSession& s, const QString& id)
{
    // This leaves the session pointing at the closed port. A test that wants the queue sent
    // afterwards must connect it to the fake service again.
    s.connectInvoicing(offline());
    Sale sale;
    sale.id = id;
    sale.companyId = DB::companyId;
    sale.date = QDateTime::currentDateTime();
    // Emitting must fail with exactly FacturacionEncolada, the failure that means the document was
    // kept for later. Any other outcome would leave the test without the queue entry it builds on.
    QVERIFY(
        failureOf<FacturacionEncolada>(fs().emitirVenta(*s.auth->company(), sale, QStringLiteral("03"), std::nullopt)));
}

// The company is taken by value because a coroutine keeps its parameters in its own frame. A
// reference could dangle, since the run is started without being awaited and goes on after the
// calling expression has ended.
QCoro::Task<void> sendQueue(Company company)
{
    co_await fs().procesarCola(company);
}

// The number of documents still waiting, read from the service and not from the chips.
int queued(PosSession& s)
{
    return runTask(fs().pendientesEnCola(*s.auth->company()));
}

QDateTime at(int y, int m, int d, int h, int min = 0, int sec = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, sec, ms));
}

} // namespace

// Each test opens its own PosSession and fills it with the sales it needs, so none builds on the
// rows of another.
class TestSalesScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }
    // Runs before every test and puts the default timeouts back, so a change made by one test
    // cannot reach the next.
    void init() { factTimeouts() = FactTimeouts{}; }

    void opensOnTodayCountsValidSalesAndListsAllDatesWithoutRange()
    {
        PosSession s(DB::Role::Admin);
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = now.date();
        // The sales sit at the edges of the day: the first moment of today is inside the opening
        // range, and 23:59:59 of yesterday is outside it.
        const QString a = sale(1, QDateTime(today, QTime(0, 0)), 12.50);
        const QString voided = sale(2, QDateTime(today, QTime(0, 0, 1)), 100.00, "anulada");
        const QString b = sale(3, QDateTime(today, QTime(0, 0, 2)), 7.25);
        const QString yesterday = sale(4, QDateTime(today.addDays(-1), QTime(23, 59, 59)), 3.00);
        Screen w(s);
        QCOMPARE(w.rows(), 3);
        QVERIFY(w.row(yesterday) < 0);
        QVERIFY(w.row(voided) >= 0);
        QVERIFY(w.chips(voided).contains("Anulada"));
        // The voided sale is counted but adds nothing to the total: three rows, and 12.50 + 7.25 =
        // 19.75 without its 100.00.
        QCOMPARE(w.subtitle(), QStringLiteral("3 comprobantes · Total S/ 19.75"));
        auto* rangeButton = w.screen->findChild<QPushButton*>("rangeButton");
        QCOMPARE(rangeButton->text(), today.toString("dd/MM/yyyy") + " — " + today.toString("dd/MM/yyyy"));

        auto* clear = w.screen->findChild<QToolButton*>("clearRangeButton");
        QVERIFY(clear->isVisible());
        // Clearing the range also hides the button, as there is nothing left to clear. Yesterday's
        // 3.00 then joins the total: 19.75 + 3.00 = 22.75.
        w.reloading([&] { clear->click(); });
        QCOMPARE(w.rows(), 4);
        QCOMPARE(rangeButton->text(), QStringLiteral("Todas las fechas"));
        QVERIFY(!clear->isVisible());
        QCOMPARE(w.subtitle(), QStringLiteral("4 comprobantes · Total S/ 22.75"));
        Q_UNUSED(a);
        Q_UNUSED(b);
    }

    void allDatesListsThe200Newest()
    {
        PosSession s(DB::Role::Admin);
        // The 205 sales are an hour apart, so they span less than nine days and all lie well in
        // the past. No two share a date, which makes the order by date unambiguous.
        const QDateTime first = QDateTime::currentDateTime().addDays(-300);
        for (int i = 0; i < 205; ++i)
            sale(i + 1, first.addSecs(3600LL * i), 1.0);
        Screen w(s);
        w.reloading([&] { w.screen->setRange(std::nullopt); });
        QCOMPARE(w.rows(), 200);
        // Newest first, so the limit cuts off the oldest five: row 0 is number 205 and row 199 is
        // 205 - 199 = 6.
        QCOMPARE(w.screen->model()->saleAt(0).number, 205);
        QCOMPARE(w.screen->model()->saleAt(199).number, 6);
    }

    void rangeEndsAtTheLastMomentOfItsLastDay()
    {
        PosSession s(DB::Role::Admin);
        // The outer two sales miss the range by one millisecond before it and by the first moment
        // after it. The last millisecond of 10 March is included, which an end at 23:59:59 sharp
        // would lose.
        const QString before = sale(1, at(2025, 2, 28, 23, 59, 59, 999), 1);
        const QString first = sale(2, at(2025, 3, 1, 0, 0), 1);
        const QString last = sale(3, at(2025, 3, 10, 23, 59, 59, 500), 1);
        const QString after = sale(4, at(2025, 3, 11, 0, 0), 1);
        const QString lastMillisecond = sale(5, at(2025, 3, 10, 23, 59, 59, 999), 1);
        Screen w(s);
        w.reloading([&] { w.screen->setRange(SalesScreen::Range{QDate(2025, 3, 1), QDate(2025, 3, 10)}); });
        QCOMPARE(w.rows(), 3);
        QVERIFY(w.row(first) >= 0 && w.row(last) >= 0 && w.row(lastMillisecond) >= 0);
        QVERIFY(w.row(before) < 0 && w.row(after) < 0);
        QCOMPARE(w.screen->findChild<QPushButton*>("rangeButton")->text(), QStringLiteral("01/03/2025 — 10/03/2025"));

        // Chosen end first in the dialog, the range is the same one.
        w.reloading([&] { w.screen->setRange(std::nullopt); });
        QCOMPARE(w.rows(), 5);
        w.screen->findChild<QPushButton*>("rangeButton")->click();
        auto* dialog = waitDialog("dateRangeDialog");
        QVERIFY(dialog);
        // Start and end are entered the wrong way round, 10 March to 1 March. The screen has to
        // put them in order, otherwise no date could satisfy the range and the list would be
        // empty.
        dialog->findChild<QDateEdit*>("rangeStartEdit")->setDate(QDate(2025, 3, 10));
        dialog->findChild<QDateEdit*>("rangeEndEdit")->setDate(QDate(2025, 3, 1));
        w.reloading([&] { dialog->findChild<QPushButton*>("acceptButton")->click(); });
        QCOMPARE(w.rows(), 3);
        QVERIFY(w.row(first) >= 0 && w.row(lastMillisecond) >= 0 && w.row(after) < 0 && w.row(before) < 0);
        QCOMPARE(w.screen->findChild<QPushButton*>("rangeButton")->text(), QStringLiteral("01/03/2025 — 10/03/2025"));
    }

    void searchRunsOnEveryKeystroke()
    {
        PosSession s(DB::Role::Admin);
        const QDateTime now = QDateTime::currentDateTime();
        const QString juan = sale(5, now, 1, "emitida", "Juan Perez", "DNI 12345678");
        const QString ana = sale(12, now, 1, "emitida", "Ana Torres");
        Screen w(s);
        auto* search = w.screen->findChild<QLineEdit*>("salesSearch");
        // A single letter is enough to start a search; there is no Enter key and no button. "J" is
        // found in "Juan Perez" and not in "Ana Torres".
        w.reloading([&] { QTest::keyClicks(search, "J"); });
        QCOMPARE(w.rows(), 1);
        QCOMPARE(w.screen->model()->saleAt(0).id, juan);
        w.reloading([&] { search->clear(); });
        QCOMPARE(w.rows(), 2);
        // The receipt number without its zeros.
        w.reloading([&] { QTest::keyClicks(search, "NV01-1"); });
        // "NV01-1" stands for a number beginning with 1, so it finds NV01-00000012 but not
        // NV01-00000005.
        QCOMPARE(w.rows(), 1);
        QCOMPARE(w.screen->model()->saleAt(0).id, ana);
    }

    void menuOffersWhatEachSaleAllows()
    {
        Service service;
        PosSession s(DB::Role::Admin);
        s.connectInvoicing(service.server.url());
        const QDateTime now = QDateTime::currentDateTime();
        const QString plain = sale(1, now, 1);
        const QString voided = sale(2, now, 1, "anulada");
        const QString voidedWithDoc = sale(3, now, 1, "anulada");
        const QString accepted = sale(4, now, 1);
        cacheDocument(voidedWithDoc, pendingBoleta);
        cacheDocument(accepted, acceptedBoleta);
        Screen w(s);
        w.waitConfig();
        // The four rows cover the combinations. A valid sale without a document can be issued,
        // returned or voided; a voided one only viewed. A document adds the refresh entry and
        // removes both emissions, because a sale gets one document, while an accepted one on a
        // valid sale still allows a return or a void.
        QCOMPARE(w.screen->menuValues(w.row(plain)), (QStringList{"detail", "emit03", "emit01", "return", "void"}));
        QCOMPARE(w.screen->menuValues(w.row(voided)), (QStringList{"detail"}));
        QCOMPARE(w.screen->menuValues(w.row(voidedWithDoc)), (QStringList{"detail", "cpe_refresh"}));
        QCOMPARE(w.screen->menuValues(w.row(accepted)), (QStringList{"detail", "cpe_refresh", "return", "void"}));
        QVERIFY(w.chips(accepted).contains("B001-7 · Aceptado por SUNAT"));

        QMenu* menu = w.screen->openRowMenu(w.row(plain), QPoint(10, 10));
        QStringList labels;
        for (QAction* a : menu->actions())
            labels << a->text();
        // The labels stand in the same order as the values compared above, here for the sale that
        // has the most entries.
        QCOMPARE(labels, (QStringList{"Ver detalle", "Emitir boleta electrónica", "Emitir factura electrónica",
                                      "Devolver productos", "Anular venta"}));
        menu->close();
    }

    // Issued later: a DNI document goes as type and number with the sale's
    // customer name; an empty one without customer data.
    void issuingLaterSendsTheCustomerOfTheSale_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("cliente");
        QTest::newRow("dni") << "DNI 12345678" << R"({"tipoDoc":"1","numDoc":"12345678","nombre":"Juan Perez"})";
        QTest::newRow("sin documento") << ""
                                       << R"({"tipoDoc":"0","numDoc":"-","nombre":"CLIENTES VARIOS"})";
    }
    void issuingLaterSendsTheCustomerOfTheSale()
    {
        QFETCH(QString, doc);
        QFETCH(QString, cliente);
        Service service;
        PosSession s(DB::Role::Admin);
        s.connectInvoicing(service.server.url());
        // Both data rows use the name "Juan Perez". With an empty document the request must still
        // say CLIENTES VARIOS, so the name alone does not identify a customer.
        const QString id = sale(1, QDateTime::currentDateTime(), 9.0, "emitida", "Juan Perez", doc);
        Screen w(s);
        w.waitConfig();
        w.reloading([&] { w.screen->runAction("emit03", w.row(id)); });
        QCOMPARE(service.count("/emitir"), 1);
        const ojson body = service.lastOf("/emitir").json();
        QCOMPARE(body["tipo_doc"].get<std::string>(), std::string("03"));
        // Compared as text, so the order of the keys counts too; ordered_json keeps them in the
        // order in which they were sent.
        QCOMPARE(QString::fromStdString(body["cliente"].dump()), cliente);
        QCOMPARE(snackText(w.screen), QStringLiteral("B001-9: Aceptado por SUNAT"));
        QVERIFY(w.chips(id).contains("B001-9 · Aceptado por SUNAT"));
        // The accepted document is now attached to the sale, so a second boleta must not be
        // offered.
        QVERIFY(!w.screen->menuValues(w.row(id)).contains("emit03"));
    }

    void offlineIssuingQueuesTheDocument()
    {
        PosSession s(DB::Role::Admin);
        // Nothing answers here, so the configuration can only come from the stored preference;
        // without it the wait for an enabled configuration would fail.
        s.connectInvoicing(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        // The stored configuration says invoicing is enabled.
        runTask(testDatabase().setPref(FacturacionService::prefCfg(DB::companyId), R"({"habilitado": true})"));
        const QString id = sale(1, QDateTime::currentDateTime(), 9.0);
        Screen w(s);
        w.waitConfig();
        // Checked before issuing as well, so that the chip found at the end is known to come from
        // this attempt.
        QVERIFY(!w.chips(id).contains("Comprobante en cola (sin internet)"));
        w.reloading([&] { w.screen->runAction("emit03", w.row(id)); });
        QCOMPARE(snackText(w.screen), QStringLiteral("Sin conexión con el servidor de facturación"));
        QVERIFY(w.chips(id).contains("Comprobante en cola (sin internet)"));
    }

    void voidingAnAcceptedBoletaIssuesTheCreditNoteFirst()
    {
        Service service;
        PosSession s(DB::Role::Admin);
        s.connectInvoicing(service.server.url());
        const QString id = sale(1, QDateTime::currentDateTime(), 9.0);
        cacheDocument(id, acceptedBoleta);
        Screen w(s);

        // Two letters: nothing happens.
        w.screen->runAction("void", w.row(id));
        // An accepted document leads to the dialog that asks for a reason, because the credit note
        // has to state one.
        auto* dialog = waitDialog<VoidReasonDialog>("voidReasonDialog");
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("reasonEdit"), "ab");
        dialog->findChild<QPushButton*>("confirmButton")->click();
        QTRY_VERIFY(!dialogShown("voidReasonDialog"));
        QCOMPARE(w.status(id), QStringLiteral("emitida"));

        // Refused by the service: the sale stays valid. (The one request
        // counted below also shows that the short reason sent nothing.)
        service.refuseCreditNote = true;
        // The list is reloaded even though the void was refused, so the wait covers both outcomes.
        // The dialog is answered inside the same step because runAction returns while it is still
        // open.
        w.reloading([&] {
            w.screen->runAction("void", w.row(id));
            auto* d = waitDialog<VoidReasonDialog>("voidReasonDialog");
            d->findChild<QLineEdit*>("reasonEdit")->setText("Devolución del cliente");
            d->findChild<QPushButton*>("confirmButton")->click();
        });
        QCOMPARE(service.count("/anular"), 1);
        QCOMPARE(snackText(w.screen), QStringLiteral("Comprobante fuera de plazo"));
        QCOMPARE(w.status(id), QStringLiteral("emitida"));

        // Issued: then the sale is voided.
        service.refuseCreditNote = false;
        // The same sale is tried again after the refusal, which shows that the failed attempt left
        // nothing behind that blocks a second one.
        w.reloading([&] {
            w.screen->runAction("void", w.row(id));
            auto* d = waitDialog<VoidReasonDialog>("voidReasonDialog");
            // The blanks around the reason are there on purpose: the request checked below must
            // carry it trimmed.
            d->findChild<QLineEdit*>("reasonEdit")->setText("  Devolución del cliente ");
            d->findChild<QPushButton*>("confirmButton")->click();
        });
        QCOMPARE(service.count("/anular"), 2);
        const ojson body = service.lastOf("/anular").json();
        QCOMPARE(body["id"].get<std::string>(), std::string("doc-1"));
        QCOMPARE(QString::fromStdString(body["motivo"].get<std::string>()), QStringLiteral("Devolución del cliente"));
        QCOMPARE(snackText(w.screen), QStringLiteral("Anulada con nota de crédito BC01-1 (Aceptado por SUNAT)"));
        QCOMPARE(w.status(id), QStringLiteral("anulada"));
        QVERIFY(w.chips(id).contains("Anulada"));
    }

    void aPendingDocumentIsVoidedLocallyAfterConfirmation()
    {
        Service service;
        PosSession s(DB::Role::Admin);
        s.connectInvoicing(service.server.url());
        const QString id = sale(3, QDateTime::currentDateTime(), 9.0);
        cacheDocument(id, pendingBoleta);
        Screen w(s);
        w.screen->runAction("void", w.row(id));
        // With no accepted document there is nothing to credit, so a plain confirmation appears
        // and the dialog for the reason must not.
        auto* confirm = waitDialog("confirmDialog");
        QVERIFY(confirm);
        QVERIFY(!dialogShown("voidReasonDialog"));
        QCOMPARE(confirm->findChild<QLabel*>("confirmMessage")->text(),
                 QStringLiteral("Se anulará NV01-00000003 y el stock de los productos será devuelto. ¿Continuar?"));
        w.reloading([&] { confirm->findChild<QPushButton*>("confirmButton")->click(); });
        QCOMPARE(snackText(w.screen), QStringLiteral("Venta anulada"));
        QCOMPARE(w.status(id), QStringLiteral("anulada"));
        QCOMPARE(service.count("/anular"), 0);
        // The only sale stays in the list and in the count, but its 9.00 no longer adds to the
        // total.
        QCOMPARE(w.subtitle(), QStringLiteral("1 comprobante · Total S/ 0.00"));
        // The void is a local change that still has to reach the other computers, so exactly one
        // item waits to be synchronized.
        QTRY_COMPARE(s.sync->pending(), 1);
    }

    // Voided here or on another computer, a sale's queued boleta is never
    // issued: the void takes the entry with it, and a queue run drops the
    // entry of a sale that arrived voided.
    void aVoidedSalesQueuedBoletaIsNeverIssued()
    {
        Service service;
        PosSession s(DB::Role::Admin);
        const QString here = sale(1, QDateTime::currentDateTime(), 9.0);
        const QString elsewhere = sale(2, QDateTime::currentDateTime(), 5.0);
        // Both boletas go through the closed port, so two entries are queued before the screen
        // exists. One is removed by a void made here, the other by the queue run.
        queueBoleta(s, here);
        queueBoleta(s, elsewhere);
        runTask(testDatabase().setPref(FacturacionService::prefCfg(DB::companyId), R"({"habilitado": true})"));
        Screen w(s);
        w.waitConfig();
        QVERIFY(w.chips(here).contains("Comprobante en cola (sin internet)"));
        // Queued: no other document is offered.
        QCOMPARE(w.screen->menuValues(w.row(here)), (QStringList{"detail", "void"}));

        w.screen->runAction("void", w.row(here));
        auto* confirm = waitDialog("confirmDialog");
        QVERIFY(confirm);
        w.reloading([&] { confirm->findChild<QPushButton*>("confirmButton")->click(); });
        QCOMPARE(snackText(w.screen), QStringLiteral("Venta anulada"));
        QCOMPARE(w.status(here), QStringLiteral("anulada"));
        QVERIFY(!w.chips(here).contains("Comprobante en cola (sin internet)"));
        // The void removed its own entry and left the other sale's alone.
        QCOMPARE(runTask(fs().ventasEnCola(*s.auth->company())), QSet<QString>{elsewhere});

        // The other sale comes voided from another computer.
        sql("UPDATE sales SET status = 'anulada' WHERE id = ?", {elsewhere});
        // The service becomes reachable only now, so nothing but the voided status can keep the
        // entry from being sent. The run reports 0 sent, the server saw no emission, and the entry
        // is gone instead of waiting for the next run.
        s.connectInvoicing(service.server.url());
        QCOMPARE(runTask(fs().procesarCola(*s.auth->company())), 0);
        QCOMPARE(service.count("/emitir"), 0);
        QCOMPARE(queued(s), 0);
    }

    // A void while the sale's boleta is being sent waits for the answer: an
    // accepted boleta is voided with a credit note, a refused one not at all.
    void aVoidDuringTheSendWaitsForTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << 200;
        QTest::newRow("refused") << 422;
    }
    void aVoidDuringTheSendWaitsForTheAnswer()
    {
        QFETCH(int, status);
        Service service;
        // Long enough to open the dialog and confirm while the request is still unanswered. The
        // waits further down allow 10 seconds, which covers it.
        service.emitDelayMs = 2500;
        service.emitStatus = status;
        PosSession s(DB::Role::Admin);
        const QString id = sale(1, QDateTime::currentDateTime(), 9.0);
        queueBoleta(s, id);
        s.connectInvoicing(service.server.url());
        Screen w(s);
        w.waitConfig();
        // Started without waiting for its end, since the test has to act in the middle of it. The
        // check that follows waits until the sale is really marked as being sent; voiding earlier
        // would test the queued case instead.
        fireAndForget(sendQueue(*s.auth->company()));
        QTRY_VERIFY(fs().enEnvio(id));
        QCOMPARE(w.screen->menuValues(w.row(id)), (QStringList{"detail", "void"}));
        // Setting the same range again is a way to reload the list, so that the chip for the
        // running send appears in place of the queued one.
        w.reloading([&] { w.screen->setRange(w.screen->range()); });
        QVERIFY(w.chips(id).contains("Enviando comprobante a SUNAT…"));
        QVERIFY(!w.chips(id).contains("Comprobante en cola (sin internet)"));

        w.screen->runAction("void", w.row(id));
        auto* confirm = waitDialog("confirmDialog");
        QVERIFY(confirm);
        // Confirming does not void at once. When the answer is an acceptance, the sale now needs a
        // credit note, so the second dialog asks for the reason; until that is given, nothing is
        // annulled and the sale stays "emitida".
        if (status == 200) {
            confirm->findChild<QPushButton*>("confirmButton")->click();
            auto* reason = waitDialog<VoidReasonDialog>("voidReasonDialog", 10000);
            QVERIFY(reason);
            QCOMPARE(service.count("/anular"), 0);
            QCOMPARE(w.status(id), QStringLiteral("emitida"));
            reason->findChild<QLineEdit*>("reasonEdit")->setText("Devolución del cliente");
            w.reloading([&] { reason->findChild<QPushButton*>("confirmButton")->click(); });
            QCOMPARE(service.count("/anular"), 1);
            QCOMPARE(snackText(w.screen), QStringLiteral("Anulada con nota de crédito BC01-1 (Aceptado por SUNAT)"));
        } else {
            // After a refusal there is no valid document to credit, so the first confirmation is
            // enough. The sale is voided locally, with no further dialog and no request to annul.
            w.reloading([&] { confirm->findChild<QPushButton*>("confirmButton")->click(); });
            QCOMPARE(snackText(w.screen), QStringLiteral("Venta anulada"));
            QCOMPARE(service.count("/anular"), 0);
            QVERIFY(!dialogShown("voidReasonDialog"));
        }
        // Common to both outcomes: the boleta was sent once, and no entry is left that a later run
        // could send again.
        QCOMPARE(service.count("/emitir"), 1);
        QCOMPARE(w.status(id), QStringLiteral("anulada"));
        QCOMPARE(queued(s), 0);
    }

    // Accepted after another computer voided the sale: shown as needing a
    // credit note, and the menu issues it.
    void aVoidedSalesAcceptedDocumentAsksForItsCreditNote()
    {
        Service service;
        PosSession s(DB::Role::Admin);
        s.connectInvoicing(service.server.url());
        const QString id = sale(1, QDateTime::currentDateTime(), 9.0, "anulada");
        cacheDocument(id, acceptedBoleta);
        Screen w(s);
        w.waitConfig();
        // The chip and the extra menu entry come from the combination of a voided sale and a
        // document that is still accepted. Either one alone does not produce them.
        QVERIFY(w.chips(id).contains("Requiere nota de crédito"));
        QCOMPARE(w.screen->menuValues(w.row(id)), (QStringList{"detail", "cpe_refresh", "cpe_credit_note"}));
        w.screen->runAction("cpe_credit_note", w.row(id));
        auto* reason = waitDialog<VoidReasonDialog>("voidReasonDialog");
        QVERIFY(reason);
        reason->findChild<QLineEdit*>("reasonEdit")->setText("Venta anulada en caja 2");
        w.reloading([&] { reason->findChild<QPushButton*>("confirmButton")->click(); });
        QCOMPARE(service.lastOf("/anular").json()["id"].get<std::string>(), std::string("doc-1"));
        QCOMPARE(snackText(w.screen), QStringLiteral("Nota de crédito BC01-1 (Aceptado por SUNAT)"));
        // The annulled original returned by the service replaces the accepted one, so the entry
        // disappears and a second credit note cannot be requested.
        QVERIFY(!w.chips(id).contains("Requiere nota de crédito"));
        QCOMPARE(w.screen->menuValues(w.row(id)), (QStringList{"detail", "cpe_refresh"}));
    }

    // A boleta issued later is built from the tax rule the sale was recorded
    // under, not from the company's rule of today.
    void aLateBoletaFollowsTheSalesTaxRule()
    {
        Service service;
        PosSession s(DB::Role::Admin);
        s.connectInvoicing(service.server.url());
        const QString id = sale(1, QDateTime::currentDateTime(), 31.24);
        sql("INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, barcode, quantity, "
            "unit_price, total, updated_at) VALUES ('i1', ?, ?, 'p1', 'Aceite 1 L', '', 1, 31.24, 31.24, 0)",
            {DB::companyId, id});
        // The company switches to prices without tax at 10 percent after the sale was recorded.
        // The session holds its own copy of the company, hence the reload and the check that the
        // new rule has arrived.
        sql("UPDATE companies SET prices_include_tax = 0, tax_rate = 10 WHERE id = ?", {DB::companyId});
        s.reloadCompany();
        QVERIFY(!s.auth->company()->pricesIncludeTax);
        Screen w(s);
        w.waitConfig();
        w.reloading([&] { w.screen->runAction("emit03", w.row(id)); });
        const ojson body = service.lastOf("/emitir").json();
        // The old rule shows in every field: the price includes tax, the rate is 18 and not 10,
        // and 31.24 goes out unchanged as the unit price.
        QCOMPARE(body["incluye_igv"], ojson(true));
        QCOMPARE(body["items"][0]["precioUnitario"].get<double>(), 31.24);
        QCOMPARE(body["items"][0]["porcentajeIgv"].get<double>(), 18.0);
        QCOMPARE(body["items"][0]["afectacion"], ojson("10"));
    }

    // Voided meanwhile on another computer: the error is shown and the list
    // shows the sale as it is.
    void aFailedVoidIsShownAndTheListReloaded()
    {
        PosSession s(DB::Role::Admin);
        const QString id = sale(1, QDateTime::currentDateTime(), 9.0);
        Screen w(s);
        // Done after the first load, so the screen still holds the sale as valid and offers the
        // void. The conflict is only found when the void is carried out.
        sql("UPDATE sales SET status = 'anulada' WHERE id = ?", {id});
        w.screen->runAction("void", w.row(id));
        auto* confirm = waitDialog("confirmDialog");
        QVERIFY(confirm);
        w.reloading([&] { confirm->findChild<QPushButton*>("confirmButton")->click(); });
        // The message comes from the failed void, and the chip from the reload that follows it.
        // Without that reload the row would go on looking valid.
        QCOMPARE(snackText(w.screen), QStringLiteral("La venta ya está anulada."));
        QVERIFY(w.chips(id).contains("Anulada"));
    }

    void detailShowsTheSaleAndItsAmounts()
    {
        PosSession s(DB::Role::Admin);
        SaleRow r;
        r.companyId = DB::companyId;
        r.branchId = DB::branchId;
        r.userId = DB::adminId;
        r.number = 8;
        r.total = 20.0;
        r.discount = 1.5;
        r.customerName = "Juan Perez";
        r.customerDoc = "DNI 12345678";
        r.paymentMethod = "Yape";
        const QString id = insertSale(r);
        auto items = [id](SqlExecutor& ex) {
            ex.exec("INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, barcode, quantity, "
                    "unit_price, total, updated_at) VALUES ('i1', ?, ?, 'p1', 'Arroz Costeño 1kg', '', 2.5, 4.6, 11.5, 0)",
                    {DB::companyId, id});
        };
        runTask(testDatabase().run(std::move(items)));
        Screen w(s);
        w.screen->runAction("detail", w.row(id));
        auto* dialog = waitDialog("saleDetailDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Detalle NV01-00000008"));
        const QString info = dialog->findChild<QLabel*>("detailInfo")->text();
        QVERIFY(info.contains("Cliente: Juan Perez (DNI 12345678)"));
        QVERIFY(info.contains("Vendedor: Ana Admin · Pago: Yape"));
        auto* items2 = dialog->findChild<QAbstractItemView*>("detailItems");
        // The quantity is shown without padding zeros and the amount with two decimals: 2.5 x 4.60
        // = 11.50.
        QCOMPARE(items2->model()->index(0, 0).data().toString(), QStringLiteral("2.5 x Arroz Costeño 1kg"));
        QCOMPARE(items2->model()->index(0, 1).data().toString(), QStringLiteral("S/ 11.50"));
        QStringList amounts;
        for (QLabel* l : dialog->findChild<QWidget*>("detailAmounts")->findChildren<QLabel*>())
            amounts << l->text();
        // The amounts follow the sale and not its single line of 11.50. Subtotal is 20.00 + 1.50 =
        // 21.50; the taxed base is 20.00 / 1.18 = 16.95, and the tax is the remaining 3.05.
        QCOMPARE(amounts, (QStringList{"Subtotal", "S/ 21.50", "Descuento", "- S/ 1.50", "Op. gravada", "S/ 16.95",
                                       "IGV", "S/ 3.05", "TOTAL", "S/ 20.00"}));
        dialog->findChild<QPushButton*>("closeButton")->click();
        QTRY_VERIFY(!dialogShown("saleDetailDialog"));
    }

    // A sale of taxed, exonerated and unaffected lines with a discount of
    // the whole sale: each base on a row of its own, as on the receipt, and
    // the rows read as a sum.
    void detailSplitsTheBasesByTaxType()
    {
        PosSession s(DB::Role::Admin);
        SaleRow r;
        r.companyId = DB::companyId;
        r.branchId = DB::branchId;
        r.userId = DB::adminId;
        r.number = 9;
        r.total = 19.29;
        r.discount = 0.01;
        const QString id = insertSale(r);
        // The stored figures already include the discount: 17.49 is the sum of the three bases,
        // and 17.49 + 1.80 gives the total of 19.29.
        sql("UPDATE sales SET subtotal = 17.49, tax = 1.80 WHERE id = ?", {id});
        // One line of each tax type, with prices that include tax: 11.80 is a base of 10.00 plus
        // 1.80, while the other two carry no tax. Together they make 19.30, the subtotal before
        // the discount.
        const struct {
            const char* id;
            const char* type;
            double total;
        } lines[] = {{"i1", "gravado", 11.80}, {"i2", "exonerado", 5.00}, {"i3", "inafecto", 2.50}};
        for (const auto& l : lines)
            sql("INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, barcode, quantity, "
                "unit_price, total, tax_type, updated_at) VALUES (?, ?, ?, 'p1', 'Producto', '', 1, ?, ?, ?, 0)",
                {QString::fromLatin1(l.id), DB::companyId, id, l.total, l.total, QString::fromLatin1(l.type)});
        Screen w(s);
        w.screen->runAction("detail", w.row(id));
        auto* dialog = waitDialog("saleDetailDialog");
        QVERIFY(dialog);
        QStringList amounts;
        for (QLabel* l : dialog->findChild<QWidget*>("detailAmounts")->findChildren<QLabel*>())
            amounts << l->text();
        // The cent of discount comes off the taxed base, 10.00 - 0.01 = 9.99, and the tax stays at
        // 1.80. The rows then add up exactly: 9.99 + 5.00 + 2.50 + 1.80 = 19.29.
        QCOMPARE(amounts, (QStringList{"Subtotal", "S/ 19.30", "Descuento", "- S/ 0.01", "Op. gravada", "S/ 9.99",
                                       "Op. exonerada", "S/ 5.00", "Op. inafecta", "S/ 2.50", "IGV", "S/ 1.80", "TOTAL",
                                       "S/ 19.29"}));
        dialog->findChild<QPushButton*>("closeButton")->click();
        QTRY_VERIFY(!dialogShown("saleDetailDialog"));
    }
};

QTEST_MAIN(TestSalesScreen)
#include "test_sales_screen.moc"
