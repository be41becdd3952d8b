#include "data/customer_repo.h"
#include "services/invoicing/conexion_fact.h"
#include "state/auth_provider.h"
#include "state/checkout_session.h"
#include "support/fact_test_helpers.h"
#include "support/fake_invoicing_server.h"
#include "support/seeded_database.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

nlohmann::ordered_json ready()
{
    return nlohmann::ordered_json::parse(R"({"listo": true, "problemas": [], "avisos": [], "tipos": {"01": true, "03": true}})");
}

} // namespace

// One checkout driven through its session alone, as the dialog's sections
// drive it: the state it keeps, the lookups and the verification it asks
// for, and when the sale may be accepted.
class TestCheckoutSession : public QObject {
    Q_OBJECT

    std::unique_ptr<SeededDatabase> m_db;
    std::unique_ptr<AuthProvider> m_auth;

    Company company() const { return *m_auth->company(); }
    Customer storedCustomer(const QString& id)
    {
        for (const Customer& c : runTask(CustomerRepo(testDatabase(), SeededDatabase::companyId).search())) {
            if (c.id == id)
                return c;
        }
        return Customer{};
    }

private slots:
    void init()
    {
        m_db = std::make_unique<SeededDatabase>();
        m_db->signIn(SeededDatabase::Role::Seller);
        m_auth = std::make_unique<AuthProvider>(testDatabase());
        QTRY_VERIFY(!m_auth->loading());
        QVERIFY(m_auth->signedIn());
    }
    void cleanup()
    {
        m_auth.reset();
        m_db.reset();
    }

    void cashSaleNeedsEnoughReceived()
    {
        CheckoutSession session(company(), std::nullopt, fs(), 10.5);
        QSignalSpy changed(&session, &CheckoutSession::changed);
        QCOMPARE(session.state().payments.size(), 1);
        QCOMPARE(session.state().payment().received, QStringLiteral("10.50"));
        QVERIFY(session.canConfirm());
        session.setReceived(QStringLiteral("10,49"));
        QVERIFY(!session.canConfirm());
        QCOMPARE(session.state().change(), std::nullopt);
        session.setReceived(QStringLiteral("20"));
        session.setPaymentMethod(QStringLiteral("Yape"));
        QVERIFY(session.canConfirm());
        QCOMPARE(session.state().change(), std::optional<double>(9.5));
        QCOMPARE(session.state().paymentMethod(), QStringLiteral("Yape"));
        QCOMPARE(changed.count(), 3);
        // Text that is no amount: not enough, and the total once accepted.
        session.setReceived(QStringLiteral("abc"));
        QVERIFY(!session.canConfirm());
        QCOMPARE(session.state().receivedOnAccept(), 10.5);
    }

    void boletaTakesTheCartCustomerAndWaitsForTheVerification()
    {
        FakeInvoicingServer service;
        FakeAnswer slow = FakeAnswer::json(ready());
        slow.delayMs = 200;
        service.setAnswer(slow);
        runTask(ConexionFact::guardar(testDatabase(), company(), service.url(), QStringLiteral("token-de-prueba")));
        CheckoutSession session(company(), storedCustomer(m_db->dniCustomerId), fs(), 20);
        QSignalSpy filled(&session, &CheckoutSession::customerFilled);
        QSignalSpy verified(&session, &CheckoutSession::verificationChanged);
        session.setKind(QStringLiteral("03"));
        QCOMPARE(session.state().docType, QStringLiteral("DNI"));
        QCOMPARE(session.state().docNumber, QStringLiteral("12345678"));
        QCOMPARE(session.state().name, QStringLiteral("Juan Perez"));
        QVERIFY(filled.count() >= 1);
        // The customer data is right, but the document waits for the check.
        QVERIFY(session.state().verificationLoading);
        QVERIFY(!session.canConfirm());
        QTRY_COMPARE(verified.count(), 1);
        QVERIFY(session.canConfirm());
        // The stored customer was found again: nothing to save.
        QTRY_COMPARE(session.state().notice, std::optional<QString>(QStringLiteral("Cliente encontrado en sus registros")));
        QVERIFY(!session.state().saveCustomer);
        // Going back to a nota de venta and again to a boleta asks nothing more.
        session.setKind(QStringLiteral("nv"));
        session.setKind(QStringLiteral("03"));
        QVERIFY(!session.state().verificationLoading);
        QCOMPARE(service.count(), size_t(1));
        // A wrong DNI blocks the sale.
        session.setDocNumber(QStringLiteral("1234"));
        QCOMPARE(session.state().problem(QStringLiteral("S/")), std::optional<QString>(QStringLiteral("El DNI debe tener 8 dígitos.")));
        QVERIFY(!session.canConfirm());
    }

    // A slow public lookup overtaken by a number of the shop's customers:
    // its late answer is dropped.
    void aLateAnswerForAnotherNumberIsDropped()
    {
        FakeInvoicingServer lookup;
        FakeAnswer slow = FakeAnswer::json(nlohmann::ordered_json{{"nombre", "MARIA LOPEZ"}});
        slow.delayMs = 300;
        lookup.setAnswer(slow);
        qputenv("KALMORA_LOOKUP_URL", lookup.url().toUtf8());
        CheckoutSession session(company(), std::nullopt, fs(), 20);
        session.setKind(QStringLiteral("03"));
        session.setDocType(QStringLiteral("DNI"));
        session.setDocNumber(QStringLiteral("87654321"));
        QTRY_VERIFY(session.state().lookingUp);
        session.setDocNumber(QStringLiteral("12345678"));
        QTRY_COMPARE(session.state().name, QStringLiteral("Juan Perez"));
        QTRY_VERIFY(!session.state().lookingUp);
        QCOMPARE(session.state().name, QStringLiteral("Juan Perez"));
        QCOMPARE(lookup.count(), size_t(1));
        qunsetenv("KALMORA_LOOKUP_URL");
    }
};

QTEST_MAIN(TestCheckoutSession)
#include "test_checkout_session.moc"
