// The checkout's customer check on its own, apart from the fields whose
// length limits hide some cases on screen.

#include "services/checkout/checkout_rules.h"

#include <QtTest>

// Three of the tests are tables: each _data slot fills the rows and the slot of the same name runs
// once per row. The last test walks one checkout state through the document check step by step.
class TestCheckoutRules : public QObject {
    Q_OBJECT
private slots:
    void customerCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("docType");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("mentions"); // a word the refusal names

        QTest::newRow("boleta, DNI of 8 digits") << "03" << "DNI" << "12345678" << "Ana" << 50.0 << true << "";
        QTest::newRow("boleta, DNI of 9 digits") << "03" << "DNI" << "123456789" << "Ana" << 50.0 << false << "DNI";
        QTest::newRow("boleta, DNI of 7 digits") << "03" << "DNI" << "1234567" << "Ana" << 50.0 << false << "DNI";
        QTest::newRow("boleta, DNI with a letter") << "03" << "DNI" << "1234567A" << "Ana" << 50.0 << false << "DNI";
        QTest::newRow("boleta, DNI blanks trimmed") << "03" << "DNI" << " 12345678 " << "Ana" << 50.0 << true << "";
        QTest::newRow("boleta, DNI without name") << "03" << "DNI" << "12345678" << "  " << 50.0 << false << "nombre";
        // The RUC's last digit is a modulo 11 check. For 2010007097 the weights 5 4 3 2 7 6 5 4 3
        // 2 give 89, which leaves 1, and 11 - 1 = 10 is written as 0. So 20100070970 is valid and
        // this number, ending in 1, is not.
        QTest::newRow("boleta, RUC with a wrong check digit")
            << "03" << "RUC" << "20100070971" << "Ana" << 50.0 << false << "RUC";
        // The limit is inclusive: 700.00 passes without any customer data and the next row, one
        // cent more, is refused.
        QTest::newRow("boleta, no document up to 700") << "03" << "SIN" << "" << "" << 700.0 << true << "";
        QTest::newRow("boleta, no document above 700") << "03" << "SIN" << "" << "" << 700.01 << false << "700";
        QTest::newRow("factura, valid RUC") << "01" << "RUC" << "20100070970" << "Comercial SAC" << 50.0 << true << "";
        // The DNI itself is well formed, as the first row shows; it is the kind "01" that demands
        // a RUC.
        QTest::newRow("factura with a DNI") << "01" << "DNI" << "12345678" << "Ana" << 50.0 << false << "RUC";
        // A missing name is worded by kind: the refusal here has to contain "social", where the
        // boleta's has to contain "nombre".
        QTest::newRow("factura without name") << "01" << "RUC" << "20100070970" << "" << 50.0 << false << "social";
        // Three things that would stop a boleta at once: a short DNI, no name and a total far
        // above 700.
        QTest::newRow("nota de venta needs nothing") << "nv" << "DNI" << "123" << "" << 5000.0 << true << "";
    }

    void customerCheck()
    {
        QFETCH(QString, kind);
        QFETCH(QString, docType);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(double, total);
        QFETCH(bool, accepted);
        QFETCH(QString, mentions);
        const auto problem = Checkout::customerProblem(kind, docType, number, name, total, QStringLiteral("S/"));
        // An empty optional means accepted. A mismatch ends the test here, so the text below is
        // looked at only for rows that expect a refusal.
        QCOMPARE(!problem.has_value(), accepted);
        if (problem)
            QVERIFY2(problem->contains(mentions, Qt::CaseInsensitive), qPrintable(*problem));
    }

    // "Monto recibido" is compared with the total in cents: the total typed
    // with sub-cent digits is enough, one cent less is not.
    void receivedIsComparedInCents_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enough");
        QTest::newRow("exact") << 17.87 << "17.87" << true;
        // The comma is read as the decimal separator, and the half cent rounds up: 17.865 becomes
        // 1787 cents, equal to the total.
        QTest::newRow("sub-cent digits rounding to the total") << 17.87 << "17,865" << true;
        QTest::newRow("sub-cent digits above") << 17.87 << "17.8749" << true;
        QTest::newRow("one cent short") << 17.87 << "17.86" << false;
        // 17.864 rounds to 1786 cents, one below the 1787 of the total.
        QTest::newRow("rounds below the total") << 17.87 << "17.864" << false;
        QTest::newRow("no amount") << 17.87 << "abc" << false;
    }

    void receivedIsComparedInCents()
    {
        QFETCH(double, total);
        QFETCH(QString, typed);
        QFETCH(bool, enough);
        Checkout::CheckoutState state = Checkout::CheckoutState::initial(total);
        // The amount goes in as the raw text of the field, so parsing and rounding are tested
        // along with the comparison.
        state.payment().received = typed;
        QCOMPARE(state.enoughReceived(), enough);
    }

    // A discount typed as an amount or a percent, held to the user's limit.
    void typedDiscounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("limit");
        // The other discounts of the sale: the lines' worth before any
        // (0: the gross) and what they took already.
        QTest::addColumn<qint64>("listWorth");
        QTest::addColumn<qint64>("given");
        QTest::addColumn<qint64>("cents"); // -1: refused
        QTest::addColumn<double>("percent"); // -1: an amount
        QTest::newRow("amount") << "5" << 100.0 << qint64(0) << qint64(0) << qint64(500) << -1.0;
        // The gross is fixed at 80.00 in the test below, so 10 % is 800 cents. For a percent both
        // the amount and the rate are expected back.
        QTest::newRow("percent") << "10%" << 100.0 << qint64(0) << qint64(0) << qint64(800) << 10.0;
        QTest::newRow("percent with comma") << "2,5 %" << 100.0 << qint64(0) << qint64(0) << qint64(200) << 2.5;
        // 100.00 is more than the gross of 80.00, and the result is cut to 8000 cents instead of
        // being refused.
        QTest::newRow("above the gross takes the gross")
            << "100" << 100.0 << qint64(0) << qint64(0) << qint64(8000) << -1.0;
        // Blank text counts as a discount of zero, so it passes even for a user whose limit is 0.
        QTest::newRow("empty is none") << "  " << 0.0 << qint64(0) << qint64(0) << qint64(0) << -1.0;
        // 10 % of 80.00 is 8.00, and the limit is inclusive; the next row goes over it by one
        // cent.
        QTest::newRow("exactly the limit") << "8" << 10.0 << qint64(0) << qint64(0) << qint64(800) << -1.0;
        QTest::newRow("one cent above the limit") << "8.01" << 10.0 << qint64(0) << qint64(0) << qint64(-1) << -1.0;
        QTest::newRow("percent above the limit") << "10.5%" << 10.0 << qint64(0) << qint64(0) << qint64(-1) << -1.0;
        QTest::newRow("no discount allowed") << "0.01" << 0.0 << qint64(0) << qint64(0) << qint64(-1) << -1.0;
        // Refused even with a limit of 100, unlike an amount above the gross, which is cut down.
        QTest::newRow("percent above 100") << "101%" << 100.0 << qint64(0) << qint64(0) << qint64(-1) << -1.0;
        QTest::newRow("negative") << "-1" << 100.0 << qint64(0) << qint64(0) << qint64(-1) << -1.0;
        QTest::newRow("letters") << "abc" << 100.0 << qint64(0) << qint64(0) << qint64(-1) << -1.0;
        // Lines worth 100.00 with 20.00 off them already: 25 % leaves 5.00.
        QTest::newRow("what the limit leaves") << "5" << 25.0 << qint64(10000) << qint64(2000) << qint64(500) << -1.0;
        QTest::newRow("a cent above what is left")
            << "5.01" << 25.0 << qint64(10000) << qint64(2000) << qint64(-1) << -1.0;
        // The typed percent applies to the gross: 10 % of 80.00 is 8.00, more than the 5.00 left,
        // although 10 is below the limit of 25.
        QTest::newRow("percent above what is left")
            << "10%" << 25.0 << qint64(10000) << qint64(2000) << qint64(-1) << -1.0;
        // 20 % of 100.00 is 20.00, which the other discounts have used up, so even one cent is
        // refused.
        QTest::newRow("the others took it all")
            << "0.01" << 20.0 << qint64(10000) << qint64(2000) << qint64(-1) << -1.0;
    }

    void typedDiscounts()
    {
        QFETCH(QString, typed);
        QFETCH(double, limit);
        QFETCH(qint64, listWorth);
        QFETCH(qint64, given);
        QFETCH(qint64, cents);
        QFETCH(double, percent);
        const Checkout::TypedDiscount d =
            Checkout::readDiscount(typed, Cents::fromCents(8000), limit, QStringLiteral("S/"),
                                   Cents::fromCents(listWorth), Cents::fromCents(given));
        // A negative expected value stands for a refusal; the amount and percent are then left
        // unchecked.
        QCOMPARE(d.problem.has_value(), cents < 0);
        if (cents >= 0) {
            QCOMPARE(d.amount.cents(), cents);
            // An amount carries no percent, and value_or turns that into the table's -1.
            QCOMPARE(d.percent.value_or(-1.0), percent);
        }
    }

    // An electronic document is offered only once the service's check has
    // come back and allows it; a nota de venta never waits for it.
    void emissionWaitsForTheDocumentCheck()
    {
        Checkout::CheckoutState state = Checkout::CheckoutState::initial(50.0);
        // The customer data is complete and valid for a boleta, so from here on only the document
        // check can hold back the confirmation.
        state.kind = QStringLiteral("03");
        state.docType = QStringLiteral("DNI");
        state.docNumber = QStringLiteral("12345678");
        state.name = QStringLiteral("Ana Torres");
        QVERIFY(!state.canConfirm(QStringLiteral("S/"))); // not asked yet

        Verificacion ready;
        ready.listo = true;
        state.verification = ready;
        // A positive answer does not count while a newer check is running; the same answer is
        // enough once loading ends.
        state.verificationLoading = true; // an earlier answer, a new check running
        QVERIFY(!state.canConfirm(QStringLiteral("S/")));
        state.verificationLoading = false;
        QVERIFY(state.canConfirm(QStringLiteral("S/")));

        // An entry for the chosen kind set to false blocks it although listo is still true. With
        // no entry for "03", as just before, the kind was allowed.
        state.verification->tipos.insert(QStringLiteral("03"), false);
        QVERIFY(!state.canConfirm(QStringLiteral("S/")));

        // Without an answer and with a check still running, the state that would block a boleta
        // twice over lets a nota de venta through.
        state.kind = QStringLiteral("nv");
        state.verification.reset();
        state.verificationLoading = true;
        QVERIFY(state.canConfirm(QStringLiteral("S/")));
    }
};

// The guiless main runs on a QCoreApplication, so these rules are tested without a display or
// platform plugin.
QTEST_GUILESS_MAIN(TestCheckoutRules)
#include "test_checkout_rules.moc"
