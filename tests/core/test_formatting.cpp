/*
 * Checks the texts shown for money, quantities and dates against exact expected strings.
 * initTestCase() first sets a Spanish locale and the Lima time zone, so that a formatter leaning
 * on the machine's settings gives itself away. Each later test takes its rows from the function of
 * the same name ending in _data. Many rows are chosen for how a double is stored, so their
 * literals should not be tidied up.
 */
#include "core/dates.h"
#include "core/money.h"
#include "core/quantities.h"

#include <QLocale>
#include <QtTest>
#include <clocale>

class TestFormatting : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this once before the first data function, so the zone is already set when
    // dates_data() converts its row to UTC.
    void initTestCase()
    {
        // The interface runs in Spanish; the formats must not follow it.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Peru));
        // C functions such as printf take their decimal mark from this locale, not from QLocale,
        // so both are set.
        std::setlocale(LC_ALL, "");
        // Dates are shown in local time: run in Lima (UTC-5) so that a UTC
        // instant differs from its local text.
        qputenv("TZ", "America/Lima");
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grouping and padding") << 1234.5 << "S/" << "S/ 1,234.50";
        QTest::newRow("zero") << 0.0 << "S/" << "S/ 0.00";
        QTest::newRow("negative rounds away") << -3.456 << "S/" << "S/ -3.46";
        QTest::newRow("million") << 1000000.0 << "S/" << "S/ 1,000,000.00";
        // 0.005 is stored slightly above the half cent, so it rounds up without being a tie.
        QTest::newRow("half cent stored above half") << 0.005 << "S/" << "S/ 0.01";
        // 0.125 is exact in binary, a true tie: rounding half to even would give 0.12. Together
        // with the row for -0.125 this fixes the rule as half away from zero.
        QTest::newRow("exact tie goes up, not to even") << 0.125 << "S/" << "S/ 0.13";
        QTest::newRow("exact tie 0.625") << 0.625 << "S/" << "S/ 0.63";
        QTest::newRow("negative exact tie") << -0.125 << "S/" << "S/ -0.13";
        QTest::newRow("1.005 lies below the half") << 1.005 << "S/" << "S/ 1.00";
        // Stored as 2.67499999999999982, so 2.67 is right. Multiplying by 100 first gives exactly
        // 267.5 in a double, which would round to 2.68; the rounding must work on the stored
        // value.
        QTest::newRow("2.675 lies below the half") << 2.675 << "S/" << "S/ 2.67";
        // Rounding lengthens the whole part from three digits to four, so the separators have to
        // be placed after it.
        QTest::newRow("carry into a new group") << 999.995 << "S/" << "S/ 1,000.00";
        QTest::newRow("tie carrying through nines") << 99999.875 << "S/" << "S/ 99,999.88";
        QTest::newRow("large amount") << 1234567890123.45 << "S/" << "S/ 1,234,567,890,123.45";
        // The sign is decided after rounding: -0.001 becomes zero and must not show as "-0.00".
        QTest::newRow("tiny negative shows no sign") << -0.001 << "S/" << "S/ 0.00";
        QTest::newRow("negative zero") << -0.0 << "S/" << "S/ 0.00";
        QTest::newRow("another symbol") << 12.0 << "$" << "$ 12.00";
        // A separator before every third digit from the right, whatever the
        // length of the whole part.
        QTest::newRow("3 digits, no separator") << 999.0 << "S/" << "S/ 999.00";
        QTest::newRow("4 digits") << 1000.0 << "S/" << "S/ 1,000.00";
        QTest::newRow("5 digits") << 12345.6 << "S/" << "S/ 12,345.60";
        QTest::newRow("6 digits") << 123456.0 << "S/" << "S/ 123,456.00";
        QTest::newRow("7 digits") << 1234567.89 << "S/" << "S/ 1,234,567.89";
        // The minus sign follows the symbol and does not count as a digit when grouping.
        QTest::newRow("negative 4 digits") << -1234.5 << "S/" << "S/ -1,234.50";
    }

    void money()
    {
        QFETCH(double, amount);
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        QCOMPARE(Money::format(amount, symbol), expected);
    }

    void quantities_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("whole negative") << -2.0 << "-2";
        QTest::newRow("ten") << 10.0 << "10";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("eighth") << 0.125 << "0.125";
        QTest::newRow("quarters") << 1.75 << "1.75";
        // Quantities are not rounded: the text is the shortest one that reads back as the same
        // double, here with 17 decimals.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("third") << 1.0 / 3.0 << "0.3333333333333333";
        QTest::newRow("small, no exponent") << 1e-7 << "0.0000001";
        QTest::newRow("no grouping") << 1234567.5 << "1234567.5";
        // Above the 64-bit limit of about 9.2e18, so whole quantities cannot simply be cast to an
        // integer.
        QTest::newRow("beyond 64-bit integers") << 1e21 << "1000000000000000000000";
    }

    void quantities()
    {
        QFETCH(double, quantity);
        QFETCH(QString, expected);
        const QString text = Quantities::format(quantity);
        QCOMPARE(text, expected);
        QCOMPARE(text.toDouble(), quantity);
    }

    void dates_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("dayName");
        // Builds a local time, the kind the formatters are expected to show. The rows made with it
        // cover all seven day names, the Tuesday coming from 31/12/2024.
        const auto at = [](int y, int m, int d, int h, int min) {
            return QDateTime(QDate(y, m, d), QTime(h, min));
        };
        QTest::newRow("end of year") << at(2024, 12, 31, 23, 59) << "31/12/2024 23:59" << "31/12/2024" << "Mar";
        QTest::newRow("padded") << at(2025, 3, 5, 14, 7) << "05/03/2025 14:07" << "05/03/2025" << "Mié";
        QTest::newRow("midnight") << at(2025, 3, 3, 0, 0) << "03/03/2025 00:00" << "03/03/2025" << "Lun";
        QTest::newRow("thursday") << at(2025, 3, 6, 9, 30) << "06/03/2025 09:30" << "06/03/2025" << "Jue";
        QTest::newRow("friday") << at(2025, 3, 7, 12, 0) << "07/03/2025 12:00" << "07/03/2025" << "Vie";
        QTest::newRow("saturday") << at(2025, 3, 8, 18, 45) << "08/03/2025 18:45" << "08/03/2025" << "Sáb";
        QTest::newRow("sunday") << at(2025, 3, 9, 1, 5) << "09/03/2025 01:05" << "09/03/2025" << "Dom";
        // An instant given in UTC is shown in local time.
        const QDateTime local = at(2025, 3, 8, 18, 45);
        // 18:45 in Lima is 23:45 in UTC, so printing the instant unconverted would give the wrong
        // hour.
        QTest::newRow("utc instant") << local.toUTC() << "08/03/2025 18:45" << "08/03/2025" << "Sáb";
    }

    void dates()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, full);
        QFETCH(QString, shortDate);
        QFETCH(QString, dayName);
        QCOMPARE(Dates::full(when), full);
        QCOMPARE(Dates::shortDate(when), shortDate);
        QCOMPARE(Dates::dayName(when), dayName);
        // If the time zone had not taken effect, both times would read 18:45 and the row would
        // pass without testing the conversion.
        if (when.timeSpec() == Qt::UTC) // the row only proves something off UTC
            QVERIFY(when.time() != QTime::fromString(full.right(5), QStringLiteral("HH:mm")));
    }
};

QTEST_GUILESS_MAIN(TestFormatting)
#include "test_formatting.moc"
