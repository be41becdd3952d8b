/*
 * Tests an amount type that counts whole cents: reading typed text, converting doubles, writing
 * text, multiplying and splitting taxes. The rule behind most of the expected values is that half
 * a cent rounds away from zero, judged on the decimal number as written and not on its binary
 * neighbour. Tables of rows cover the conversions and the arithmetic, while a loop over many
 * amounts checks the tax ties against integer arithmetic.
 */
#include "core/cents.h"
#include "core/errors.h"

#include <QtTest>
#include <cmath>
#include <limits>

// QtTest runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its values with QFETCH.
class TestCents : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The rows need the LL suffix: QtTest checks each value's type against its column, and a
        // plain int is not a qint64.
        QTest::addColumn<qint64>("cents");
        QTest::newRow("whole") << "12" << true << 1200LL;
        QTest::newRow("comma mark") << "12,5" << true << 1250LL;
        QTest::newRow("point mark") << "3.50" << true << 350LL;
        QTest::newRow("blanks around") << "  7,25 " << true << 725LL;
        // 0,115 is 11.5 cents and becomes 12, while 0.1149 is 11.49 and becomes 11.
        QTest::newRow("sub-cent rounds up at half") << "0,115" << true << 12LL;
        QTest::newRow("sub-cent below half") << "0.1149" << true << 11LL;
        QTest::newRow("0.555 decimal half") << "0.555" << true << 56LL;
        QTest::newRow("leading mark") << ".5" << true << 50LL;
        QTest::newRow("trailing mark") << "5." << true << 500LL;
        // -12.5 cents goes to -13, the mirror image of the positive case.
        QTest::newRow("negative half away") << "-0,125" << true << -13LL;
        QTest::newRow("carry through nines") << "9.995" << true << 1000LL;
        QTest::newRow("empty") << "" << false << 0LL;
        QTest::newRow("only blanks") << "   " << false << 0LL;
        QTest::newRow("lone mark") << "," << false << 0LL;
        QTest::newRow("lone minus") << "-" << false << 0LL;
        // Comma and point both serve as the decimal mark, so a text with grouping has two marks
        // and is refused.
        QTest::newRow("two marks") << "1,234.50" << false << 0LL;
        QTest::newRow("letters") << "12a" << false << 0LL;
        QTest::newRow("word") << "gratis" << false << 0LL;
        QTest::newRow("inner blank") << "1 000" << false << 0LL;
        QTest::newRow("minus inside") << "1-2" << false << 0LL;
        QTest::newRow("plus sign") << "+5" << false << 0LL;
        QTest::newRow("exponent") << "1e3" << false << 0LL;
        QTest::newRow("infinity text") << "inf" << false << 0LL;
        QTest::newRow("beyond the limit") << "10000000001" << false << 0LL;
        // The limit itself is accepted: 10000000000 units are 1000000000000 cents. One unit more
        // is refused in the row above.
        QTest::newRow("at the limit") << "10000000000" << true << Cents::maxCents;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, cents);
        const auto value = Cents::parse(text);
        // QCOMPARE leaves the function when it fails, so the value below is read only if there is
        // one. For invalid rows the cents column is just filler.
        QCOMPARE(value.has_value(), valid);
        if (valid)
            QCOMPARE(value->cents(), cents);
    }

    void fromDouble_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("cents");
        // The decimal value decides, not the binary one just below it.
        QTest::newRow("2.675") << 2.675 << 268LL;
        // The double nearest to 1.005 is slightly smaller, and multiplying it by 100 gives
        // 100.49999999999999, which plain rounding would take to 100. The expected 101 needs the
        // decimal reading.
        QTest::newRow("1.005") << 1.005 << 101LL;
        QTest::newRow("0.555") << 0.555 << 56LL;
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << 30LL;
        QTest::newRow("7.630000000000003") << 7.630000000000003 << 763LL;
        QTest::newRow("negative tie") << -0.125 << -13LL;
        QTest::newRow("zero") << 0.0 << 0LL;
        QTest::newRow("negative zero") << -0.0 << 0LL;
        QTest::newRow("large") << 1234567890.12 << 123456789012LL;
    }

    void fromDouble()
    {
        QFETCH(double, amount);
        QFETCH(qint64, cents);
        QCOMPARE(Cents::fromDouble(amount).cents(), cents);
        QCOMPARE(Cents::fromCents(cents).toDouble(), static_cast<double>(cents) / 100.0);
    }

    void notFiniteIsRefused()
    {
        // 1e30 is finite, but its cents do not fit in 64 bits, so it has to be refused like the
        // others.
        for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                 -std::numeric_limits<double>::infinity(), 1e30}) {
            // Both ways in are checked: one returns an empty value, the other throws.
            QVERIFY(!Cents::tryFromDouble(bad));
            QVERIFY_THROWS_EXCEPTION(ArgumentError, Cents::fromDouble(bad));
        }
    }

    void text()
    {
        QCOMPARE(Cents::fromCents(123450).format(QStringLiteral("S/")), QStringLiteral("S/ 1,234.50"));
        // The whole part of -5 cents is 0, which carries no sign, so the minus must be written
        // separately.
        QCOMPARE(Cents::fromCents(-5).format(QStringLiteral("S/")), QStringLiteral("S/ -0.05"));
        // The text for input fields has no symbol and no grouping, because parse() would refuse
        // "1,234.50".
        QCOMPARE(Cents::fromCents(123450).inputText(), QStringLiteral("1234.50"));
        QCOMPARE(Cents::fromCents(-5).inputText(), QStringLiteral("-0.05"));
        QCOMPARE(Cents::fromCents(7).inputText(), QStringLiteral("0.07"));
        // What a field shows reads back as the same amount.
        for (qint64 c : {0LL, 1LL, 99LL, 100LL, 123456789LL, -250LL})
            QCOMPARE(Cents::parse(Cents::fromCents(c).inputText())->cents(), c);
    }

    void arithmetic_data()
    {
        QTest::addColumn<qint64>("unit");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("amount");
        QTest::newRow("whole quantity") << 350LL << 2.0 << 700LL;
        QTest::newRow("kilos") << 1299LL << 0.333 << 433LL;   // 4.32567
        // 101 x 0.5 is 50.5 cents, a tie that goes to 51; the negative price below goes to -51.
        QTest::newRow("half cent up") << 101LL << 0.5 << 51LL; // 0.505
        QTest::newRow("quantity 1.005 read as written") << 1000LL << 1.005 << 1005LL;
        QTest::newRow("negative price") << -101LL << 0.5 << -51LL;
    }

    void arithmetic()
    {
        QFETCH(qint64, unit);
        QFETCH(double, quantity);
        QFETCH(qint64, amount);
        QCOMPARE(Cents::fromCents(unit).times(quantity).cents(), amount);
    }

    void taxSplit_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("net");
        // tax = round(amount * rate); net = round(amount / (1 + rate))
        QTest::newRow("2.75 at 18 is 0.495, half away") << 275LL << 18.0 << 50LL << 233LL;
        QTest::newRow("17.88 at 18") << 1788LL << 18.0 << 322LL << 1515LL;
        QTest::newRow("18.5 percent") << 10000LL << 18.5 << 1850LL << 8439LL;
        QTest::newRow("zero rate") << 1234LL << 0.0 << 0LL << 1234LL;
        // 999 / 2 = 499.5, so here the net amount is the one that meets a tie.
        QTest::newRow("hundred percent") << 999LL << 100.0 << 999LL << 500LL;
    }

    void taxSplit()
    {
        QFETCH(qint64, amount);
        QFETCH(double, rate);
        QFETCH(qint64, tax);
        QFETCH(qint64, net);
        QCOMPARE(Cents::fromCents(amount).percent(rate).cents(), tax);
        QCOMPARE(Cents::fromCents(amount).withoutRate(rate).cents(), net);
    }

    void halfCentTaxesOverManyAmounts()
    {
        // Every amount up to 1000.00 whose 18 % falls exactly on half a cent
        // rounds up, as the decimal rule says.
        int ties = 0;
        // c * 18 is the tax in hundredths of a cent, so a remainder of 50 is an exact half. For c
        // = 25 it is 450, or 4.5 cents, and (450 + 50) / 100 gives 5.
        for (qint64 c = 1; c <= 100000; ++c) {
            if ((c * 18) % 100 != 50)
                continue;
            ++ties;
            QCOMPARE(Cents::fromCents(c).percent(18.0).cents(), (c * 18 + 50) / 100);
        }
        // Ties occur at 25, 75, 125 and so on, one in every 50 amounts. The count proves that the
        // loop did test them.
        QCOMPARE(ties, 2000);
    }

    void comparisons()
    {
        QVERIFY(Cents::fromCents(1) > Cents());
        QVERIFY((Cents::fromCents(5) - Cents::fromCents(7)).isNegative());
        // A default amount has to be zero for 10 - 3 to end at 7.
        Cents sum;
        sum += Cents::fromCents(10);
        sum -= Cents::fromCents(3);
        QCOMPARE(sum, Cents::fromCents(7));
        QCOMPARE(-sum, Cents::fromCents(-7));
    }
};

// No application object is created, as nothing here needs one. The moc file is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_APPLESS_MAIN(TestCents)
#include "test_cents.moc"
