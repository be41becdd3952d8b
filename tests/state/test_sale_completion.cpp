/*
 * Runs sales through SaleCompletion in the order a checkout uses it: record stores the sale and
 * empties the cart, reload refreshes the sync count, sendDocument sends or queues the document,
 * and afterSale gathers the outcome. The steps work on the providers held by the fixture, so the
 * tests read their effects from m_cart, m_sync and the database itself. Each test starts on a
 * newly seeded database with a seller signed in. Besides the cash sale and the accepted boleta,
 * the cases cover an unreachable service, a sale row the database refuses and a session that has
 * ended.
 */
#include "data/product_repo.h"
#include "services/checkout/checkout_rules.h"
#include "services/invoicing/conexion_fact.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/sale_completion.h"
#include "state/sync_provider.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "support/seeded_database.h"

#include <QtTest>
#include <memory>

namespace {

// The operation a request asks of the invoicing service: its path, or the
// "operacion" member of a body posted to the base address.
std::string operation(const FakeRequest& r)
{
    // Both forms give the same name: {"operacion":"emitir"} posted to the base address and a
    // request to the path /emitir each return "/emitir".
    const auto body = r.json();
    if (body.is_object() && body.contains("operacion"))
        return "/" + body["operacion"].get<std::string>();
    return r.path;
}

} // namespace

// The sale completion on the seeded shop, driven without any widget: the
// rows it stores, the cart and counts it leaves, and what it sends.
class TestSaleCompletion : public QObject {
    Q_OBJECT

    std::unique_ptr<SeededDatabase> m_db;
    std::unique_ptr<AuthProvider> m_auth;
    std::unique_ptr<CartProvider> m_cart;
    std::unique_ptr<SyncProvider> m_sync;

    // Two bags of rice in the cart.
    void fillCart()
    {
        const auto rice =
            runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(QStringLiteral("7750001000011")));
        QVERIFY(rice);
        QVERIFY(m_cart->add(*rice));
        // Adding the same product again raises the quantity of its line, so the cart holds one
        // line of 2 and not two lines.
        QVERIFY(m_cart->add(*rice));
    }
    // Dereferences the providers, so it can be called only between init and cleanup.
    SaleCompletion completion() { return SaleCompletion(*m_auth, *m_cart, *m_sync, fs()); }
    void connectInvoicing(const QString& url)
    {
        runTask(ConexionFact::guardar(testDatabase(), *m_auth->company(), url, QStringLiteral("token-de-prueba")));
    }
    // A boleta for a new DNI customer, saved as asked.
    static Checkout::CheckoutState boleta()
    {
        // saveCustomer is left as initial() sets it, and the sale test below still finds Rosa Diaz
        // among the customers.
        Checkout::CheckoutState state = Checkout::CheckoutState::initial(9.0);
        state.kind = QStringLiteral("03");
        state.docType = QStringLiteral("DNI");
        state.docNumber = QStringLiteral("44556677");
        state.name = QStringLiteral("Rosa Diaz");
        return state;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<SeededDatabase>();
        // The sign-in comes before the AuthProvider is built, because the provider restores the
        // stored session while it loads; that load is asynchronous, hence the wait.
        m_db->signIn(SeededDatabase::Role::Seller);
        m_auth = std::make_unique<AuthProvider>(testDatabase());
        QTRY_VERIFY(!m_auth->loading());
        QVERIFY(m_auth->signedIn());
        m_cart = std::make_unique<CartProvider>();
        m_sync = std::make_unique<SyncProvider>(testDatabase());
    }
    void cleanup()
    {
        // Reverse order of init: the database goes last because the auth and sync providers were
        // built on it.
        m_sync.reset();
        m_cart.reset();
        m_auth.reset();
        m_db.reset();
    }

    void cashSaleIsStoredAndCounted()
    {
        fillCart();
        Checkout::CheckoutState state = Checkout::CheckoutState::initial(9.0);
        state.payment().received = QStringLiteral("20");
        SaleCompletion steps = completion();
        const std::optional<RecordedSale> recorded = runTask(steps.record(state));
        QVERIFY(recorded);
        QVERIFY(m_cart->isEmpty());
        // The seed holds 50 bags, and the two in the cart leave 48.
        QCOMPARE(m_db->stockOf(m_db->arrozId), 48.0);
        // 20 received for a total of 9 gives 11 in change; SQLite writes REAL values with a
        // decimal point when joining them as text, hence "20.0 11.0".
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT payment_method || ' ' || amount_paid || ' ' || change_given "
                                             "FROM sales WHERE id = ?"),
                              {recorded->sale.id})
                     .toString(),
                 QStringLiteral("Efectivo 20.0 11.0"));
        QCOMPARE(recorded->sale.receiptNumber(), QStringLiteral("NV01-00000001"));

        // Recording has already queued rows for sync, but the provider's count stays at 0 until
        // reload reads the table.
        QCOMPARE(m_sync->pending(), 0);
        runTask(steps.reload(SeededDatabase::companyId));
        QVERIFY(m_sync->pending() > 0);
        QCOMPARE(m_sync->pending(), m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toInt());

        // A nota de venta has no document: nothing is sent.
        const Checkout::Emission sent = runTask(steps.sendDocument(*recorded));
        QVERIFY(!sent.cpe && !sent.message && !sent.queued);
        const AfterSale after = steps.afterSale(*recorded, sent);
        QCOMPARE(after.sale.id, recorded->sale.id);
        QCOMPARE(after.company.id, SeededDatabase::companyId);
        QVERIFY(!after.cpe && !after.queued);
    }

    void boletaIsSentWithItsNewCustomer()
    {
        FakeInvoicingServer server;
        server.setHandler([](const FakeRequest& r) {
            if (operation(r) == "/emitir")
                return FakeAnswer::json(nlohmann::ordered_json::parse(
                    R"({"id":"cpe-7","tipo_doc":"03","numero":"B001-7","estado":"ACEPTADO","aceptado":true})"));
            // Any request other than the emission gets an empty object, so only /emitir can yield
            // the document checked below.
            return FakeAnswer::json(nlohmann::ordered_json::object());
        });
        connectInvoicing(server.url());
        fillCart();
        SaleCompletion steps = completion();
        const std::optional<RecordedSale> recorded = runTask(steps.record(boleta()));
        QVERIFY(recorded);
        // The customer is new, so its id exists only once record has stored it; the sale row must
        // point at that same id.
        QVERIFY(recorded->customer && !recorded->customer->id.isEmpty());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT name FROM customers WHERE doc_number = '44556677'")).toString(),
                 QStringLiteral("Rosa Diaz"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT customer_id FROM sales")).toString(), recorded->customer->id);

        const Checkout::Emission sent = runTask(steps.sendDocument(*recorded));
        QVERIFY(sent.cpe);
        QCOMPARE(sent.cpe->numero, QStringLiteral("B001-7"));
        QVERIFY(!sent.queued);
        // Stays null if no emission was requested; it then dumps as "null" and the search for the
        // DNI fails.
        nlohmann::ordered_json body;
        for (const auto& r : server.requests()) {
            if (operation(r) == "/emitir")
                body = r.json();
        }
        // Searching the whole text keeps the check independent of where the request places the
        // customer's number.
        QVERIFY(body.dump().find("44556677") != std::string::npos);
        const AfterSale after = steps.afterSale(*recorded, sent);
        QCOMPARE(after.cpe->numero, QStringLiteral("B001-7"));
    }

    void unreachableServiceQueuesTheDocument()
    {
        connectInvoicing(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        fillCart();
        SaleCompletion steps = completion();
        const std::optional<RecordedSale> recorded = runTask(steps.record(boleta()));
        QVERIFY(recorded);
        const Checkout::Emission sent = runTask(steps.sendDocument(*recorded));
        QVERIFY(sent.queued);
        QVERIFY(!sent.cpe);
        QCOMPARE(sent.message, std::optional<QString>(Checkout::queuedMessage()));
        QVERIFY(steps.afterSale(*recorded, sent).queued);
    }

    void aRefusedRowKeepsTheCart()
    {
        fillCart();
        // The trigger makes the insert into sales fail inside SQLite, so record throws partway
        // through storing the sale.
        m_db->scalar(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sales BEGIN "
                                    "SELECT RAISE(ABORT, 'disco lleno'); END"));
        SaleCompletion steps = completion();
        bool failed = false;
        try {
            runTask(steps.record(Checkout::CheckoutState::initial(9.0)));
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(failed);
        // count() counts lines, not units: the two bags are one line, whose quantity is checked
        // next.
        QCOMPARE(m_cart->count(), 1);
        QCOMPARE(m_cart->lines().first().quantity, 2.0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 0);
        // Still the seeded 50, so the failed sale took nothing from stock.
        QCOMPARE(m_db->stockOf(m_db->arrozId), 50.0);
    }

    void nothingIsStoredWithoutASession()
    {
        fillCart();
        // The cart is filled before the logout, so the missing session is what stops the sale, not
        // an empty cart.
        runTask(m_auth->logout());
        QVERIFY(!m_auth->signedIn());
        SaleCompletion steps = completion();
        // Without a session record returns an empty optional instead of throwing, unlike the
        // refused row above.
        QVERIFY(!runTask(steps.record(Checkout::CheckoutState::initial(9.0))));
        QCOMPARE(m_cart->count(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 0);
    }
};

QTEST_MAIN(TestSaleCompletion)
#include "test_sale_completion.moc"
