/*
 * Checks how the parts of a mixed payment are set against a sale of 120.00, and how refunds share
 * out a sale's total. Each row of split_data is one run of split, which fetches the values by
 * column name and compares the result with them. refundShares uses no table: it carries the sum
 * refunded so far from one call into the next.
 */
#include "core/payment_split.h"
#include "core/return_amounts.h"

#include <QtTest>

namespace {

// The method name is read as UTF-8 because "Crédito (fiado)" has an accent.
PaymentPart part(const char* method, double amount)
{
    return PaymentPart{QString::fromUtf8(method), Cents::fromDouble(amount)};
}

} // namespace

class TestPaymentSplit : public QObject {
    Q_OBJECT
private slots:
    void split_data()
    {
        // A row must stream its values in the order and with the types of these columns.
        QTest::addColumn<QList<PaymentPart>>("parts");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("covers");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("cash");
        QTest::addColumn<QString>("main");
        // Total 120.00 in every row.
        QTest::newRow("50 cash + 70 Yape") << QList<PaymentPart>{part("Efectivo", 50), part("Yape", 70)} << false
                                           << true << 0.0 << 0.0 << 50.0 << "Yape";
        QTest::newRow("short by 10") << QList<PaymentPart>{part("Efectivo", 50), part("Yape", 60)} << false << false
                                     << 10.0 << 0.0 << 50.0 << "Yape";
        // 100 + 50 is 30 over the total; the change comes out of the cash, so 20 of the 50 counts
        // as paid.
        QTest::newRow("change out of the cash")
            << QList<PaymentPart>{part("Tarjeta", 100), part("Efectivo", 50)} << false << true << 0.0 << 30.0 << 20.0
            << "Tarjeta";
        // 130 leaves nothing to pay, yet it does not cover the sale: the extra 10 has no cash to
        // come back from.
        QTest::newRow("over without cash") << QList<PaymentPart>{part("Yape", 100), part("Plin", 30)} << false << false
                                           << 0.0 << 0.0 << 0.0 << "Yape";
        QTest::newRow("two cash payments join") << QList<PaymentPart>{part("Efectivo", 100), part("Efectivo", 30)}
                                                << false << true << 0.0 << 10.0 << 120.0 << "Efectivo";
        // The amounts add up to exactly 120, so only the missing customer makes this row fail.
        QTest::newRow("credit needs a customer") << QList<PaymentPart>{part("Efectivo", 20), part("Crédito (fiado)", 100)}
                                                 << false << false << 0.0 << 0.0 << 20.0 << "Efectivo";
        QTest::newRow("credit with a customer") << QList<PaymentPart>{part("Efectivo", 20), part("Crédito (fiado)", 100)}
                                                << true << true << 0.0 << 0.0 << 20.0 << "Efectivo";
        // The 10 over is still reported as change and taken from the cash, 30 to 20, but the split
        // is refused.
        QTest::newRow("no change with credit")
            << QList<PaymentPart>{part("Efectivo", 30), part("Crédito (fiado)", 100)} << true << false << 0.0 << 10.0
            << 20.0 << "Efectivo";
        QTest::newRow("equal payments: the first") << QList<PaymentPart>{part("Plin", 60), part("Yape", 60)} << false
                                                   << true << 0.0 << 0.0 << 0.0 << "Plin";
        QTest::newRow("zero payments left out") << QList<PaymentPart>{part("Yape", 0), part("Tarjeta", 120)} << false
                                                << true << 0.0 << 0.0 << 0.0 << "Tarjeta";
    }

    void split()
    {
        QFETCH(QList<PaymentPart>, parts);
        QFETCH(bool, customer);
        QFETCH(bool, covers);
        QFETCH(double, remaining);
        QFETCH(double, change);
        QFETCH(double, cash);
        QFETCH(QString, main);
        const PaymentSplit s = PaymentSplit::of(Cents::fromDouble(120), parts, customer);
        QCOMPARE(s.covers(), covers);
        QCOMPARE(s.remaining, Cents::fromDouble(remaining));
        QCOMPARE(s.change, Cents::fromDouble(change));
        QCOMPARE(s.cashPart(), Cents::fromDouble(cash));
        QCOMPARE(s.mainMethod(), main);
        // Only a split that covers the sale must have applied amounts that add up to the total,
        // with change already taken off.
        if (covers) {
            Cents applied;
            for (const PaymentSplit::Applied& a : s.payments)
                applied += a.amount;
            QCOMPARE(applied, Cents::fromDouble(120));
        }
        if (!covers)
            QVERIFY(s.problem && !s.problem->isEmpty());
    }

    // Returns share the sale's total by their lines' worth; the last one
    // takes what is left, so that they add up to the total.
    void refundShares()
    {
        const Cents gross = Cents::fromDouble(10.00);
        const Cents total = Cents::fromDouble(9.00);
        Cents back;
        for (int i = 0; i < 2; ++i)
            back += ReturnAmounts::refund(Cents::fromDouble(3.33), gross, total, back, false);
        // Each 3.33 is worth 3.33 × 9 / 10 = 2.997, rounded to 3.00, so two make 6.00.
        QCOMPARE(back, Cents::fromDouble(6.00));
        back += ReturnAmounts::refund(Cents::fromDouble(3.34), gross, total, back, true);
        QCOMPARE(back, total);
        // The whole total has already gone back, so a line worth 5.00 gets nothing.
        QCOMPARE(ReturnAmounts::refund(Cents::fromDouble(5), gross, total, total, false), Cents());
        // The largest amounts do not overflow.
        const Cents big = Cents::fromCents(Cents::maxCents);
        QCOMPARE(ReturnAmounts::refund(big, big, big, Cents(), false), big);
    }
};

QTEST_GUILESS_MAIN(TestPaymentSplit)
#include "test_payment_split.moc"
