/*
 * Stores a boleta through SaleCompletion while the invoicing connection points at a closed port,
 * then points it at a fake service and waits for the InvoiceQueueProvider timer to empty the
 * queue. The queue holder is built after the sale and is handed no sale, only fs() and the
 * company, so what it sends is what the failed attempt left waiting.
 */
#include "data/product_repo.h"
#include "services/invoicing/conexion_fact.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/invoice_queue_provider.h"
#include "state/sale_completion.h"
#include "state/sync_provider.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "support/seeded_database.h"

#include <QtTest>
#include <memory>

// The invoicing queue's holder on the seeded shop: a boleta queued while the
// service could not be reached goes out on the holder's next tick.
class TestInvoiceQueueProvider : public QObject {
    Q_OBJECT

private slots:
    void aTickSendsWhatWaits()
    {
        SeededDatabase db;
        db.signIn(SeededDatabase::Role::Seller);
        AuthProvider auth{testDatabase()};
        QTRY_VERIFY(!auth.loading());
        CartProvider cart;
        SyncProvider sync{testDatabase()};
        const Company company = *auth.company();
        runTask(ConexionFact::guardar(testDatabase(), company, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
                                      QStringLiteral("token-de-prueba")));
        const auto rice =
            runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(QStringLiteral("7750001000011")));
        QVERIFY(rice && cart.add(*rice));
        Checkout::CheckoutState boleta = Checkout::CheckoutState::initial(4.5);
        boleta.kind = QStringLiteral("03");
        SaleCompletion steps(auth, cart, sync, fs());
        const auto recorded = runTask(steps.record(boleta));
        QVERIFY(recorded);
        // The refused connection is not thrown to the caller but comes back as queued, which the
        // rest of the test depends on.
        QVERIFY(runTask(steps.sendDocument(*recorded)).queued);

        FakeInvoicingServer service;
        service.setAnswer(FakeAnswer::json(nlohmann::ordered_json::parse(
            R"({"id":"cpe-1","tipo_doc":"03","numero":"B001-1","estado":"ACEPTADO","aceptado":true})")));
        runTask(ConexionFact::guardar(testDatabase(), company, service.url(), QStringLiteral("token-de-prueba")));
        InvoiceQueueProvider queue(fs());
        // At 20 ms many ticks fit in the waits below, whose default limit is five seconds.
        queue.setAutoInterval(std::chrono::milliseconds(20));
        queue.configureAuto(company);
        QVERIFY(queue.autoTimer() && queue.autoTimer()->isActive());
        QTRY_VERIFY(service.count() > 0);
        // A request that arrived may not have had its answer handled yet, so this wait asks the
        // queue again on each poll.
        QTRY_COMPARE(runTask(fs().pendientesEnCola(company)), 0);
        // Disposed (logout): no further ticks.
        queue.dispose();
        QVERIFY(!queue.autoTimer());
    }
};

QTEST_MAIN(TestInvoiceQueueProvider)
#include "test_invoice_queue_provider.moc"
