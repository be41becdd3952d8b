/*
 * Checks the scale reader from two sides: single lines go straight to ScaleReading::parse, and
 * whole readings run against a fake scale whose path is opened as a serial port. The fake has to
 * live until the reading that uses its path has ended. Both outcomes of a reading are folded into
 * one string, so a test compares grams and error texts in the same way. Qt Test fills the
 * table-driven tests from the slot of the same name ending in _data.
 */
#include "core/errors.h"
#include "services/scale/scale_reader.h"
#include "services/scale/scale_reading.h"
#include "support/fake_serial_scale.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// The mode is the reader's side of the line. The fake has its own Mode enum, so a test has to pick
// the two so that they match.
ScalePortSettings settingsFor(const FakeSerialScale& scale, ScalePortSettings::Mode mode)
{
    ScalePortSettings s;
    s.port = scale.slavePath();
    s.baud = 9600;
    s.mode = mode;
    return s;
}

// The grams read, or the error's text.
QString readingOf(const ScalePortSettings& settings)
{
    // Only AppError becomes text; an exception of another type passes through to the test.
    try {
        return QString::number(runTask(ScaleReader::readGrams(settings)));
    } catch (const AppError& e) {
        return e.text();
    }
}

} // namespace

class TestSerialScale : public QObject {
    Q_OBJECT
private slots:
    void linesOfTheCommonOutputs_data()
    {
        // The kind is held as an int, which Qt Test can store and print without knowing the enum.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("grams");
        using K = ScaleReading::Kind;
        QTest::newRow("status, stable") << QByteArray("ST,GS,+  1.250kg") << int(K::Stable) << qint64(1250);
        QTest::newRow("status, moving") << QByteArray("US,GS,+  1.245kg") << int(K::Moving) << qint64(1245);
        QTest::newRow("bare kg") << QByteArray("   0.500 kg") << int(K::Stable) << qint64(500);
        // The number sits between the bytes 2 and 3, which parse has to pass over. The space after
        // \x02 also ends the escape; a digit there would be read as part of it.
        QTest::newRow("no unit is kg") << QByteArray("\x02  2.125\x03") << int(K::Stable) << qint64(2125);
        QTest::newRow("grams") << QByteArray("  1250 g") << int(K::Stable) << qint64(1250);
        // 2 lb x 453.59237 = 907.18 g, given in whole grams as 907.
        QTest::newRow("pounds") << QByteArray("2.000 lb") << int(K::Stable) << qint64(907);
        QTest::newRow("comma") << QByteArray("0,750KG") << int(K::Stable) << qint64(750);
        QTest::newRow("motion mark") << QByteArray("?  0.800kg") << int(K::Moving) << qint64(800);
        QTest::newRow("overload") << QByteArray("OL,GS,+ --.---kg") << int(K::Overload) << qint64(0);
        QTest::newRow("negative") << QByteArray("ST,GS,-  0.020kg") << int(K::Unreadable) << qint64(0);
        QTest::newRow("noise") << QByteArray("\xff\xfe##") << int(K::Unreadable) << qint64(0);
        QTest::newRow("too long") << QByteArray(200, '1') << int(K::Unreadable) << qint64(0);
    }
    void linesOfTheCommonOutputs()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(qint64, grams);
        const ScaleReading r = ScaleReading::parse(line);
        QCOMPARE(int(r.kind), kind);
        // The other kinds carry no weight to compare; the 0 in their rows is a filler.
        if (r.kind == ScaleReading::Kind::Stable || r.kind == ScaleReading::Kind::Moving)
            QCOMPARE(r.grams, grams);
    }

    void continuousScaleGivesTheWeightOnceItSettles()
    {
        FakeSerialScale scale(
            FakeSerialScale::Mode::Continuous,
            {"ST,GS,+  9.999kg", "US,GS,+  0.900kg", "US,GS,+  1.240kg", "ST,GS,+  1.245kg", "ST,GS,+  1.250kg"});
        // Neither the stable 9.999 at the start nor the lone stable 1.245 may be taken as the
        // result.
        QVERIFY(scale.isOpen());
        QCOMPARE(readingOf(settingsFor(scale, ScalePortSettings::Mode::Continuous)), QStringLiteral("1250"));
    }

    void scaleAskedIsAskedAgainWhileItMoves()
    {
        FakeSerialScale scale(FakeSerialScale::Mode::Request, {"US,GS,+  0.480kg", "?  0.495kg", "  0.500kg"});
        QCOMPARE(readingOf(settingsFor(scale, ScalePortSettings::Mode::Request)), QStringLiteral("500"));
        // Two moving answers (480 and 495) cost one more request each; the third is stable and
        // ends the reading.
        QCOMPARE(scale.requests(), 3);
    }

    void failuresSaySoWithinTheTime_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("message");
        QTest::newRow("silent") << int(FakeSerialScale::Mode::Silent) << QList<QByteArray>{}
                                << QStringLiteral("La balanza no responde");
        QTest::newRow("never settles") << int(FakeSerialScale::Mode::Continuous)
                                       << QList<QByteArray>{"US,GS,+  1.000kg"}
                                       << QStringLiteral("no da un peso estable");
        QTest::newRow("overload") << int(FakeSerialScale::Mode::Request) << QList<QByteArray>{"OL,GS,+ --.---kg"}
                                  << QStringLiteral("sobrecarga");
        QTest::newRow("empty plate") << int(FakeSerialScale::Mode::Continuous) << QList<QByteArray>{"ST,GS,+ 0.000kg"}
                                     << QStringLiteral("marca 0");
    }
    void failuresSaySoWithinTheTime()
    {
        QFETCH(int, mode);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, message);
        FakeSerialScale scale(FakeSerialScale::Mode(mode), lines);
        // The reader has no silent mode, so the silent fake is read as a continuous scale.
        const auto asked = FakeSerialScale::Mode(mode) == FakeSerialScale::Mode::Request
                               ? ScalePortSettings::Mode::Request
                               : ScalePortSettings::Mode::Continuous;
        QElapsedTimer clock;
        clock.start();
        const QString got = readingOf(settingsFor(scale, asked));
        QVERIFY2(got.contains(message), qPrintable(got));
        // The reading's own limit, with room for a loaded machine.
        QVERIFY(clock.elapsed() < ScaleReader::timeoutMs + 5000);
    }

    void missingPortSaysSo()
    {
        ScalePortSettings s;
        s.port = QStringLiteral("/dev/no-existe-balanza");
        QVERIFY(readingOf(s).startsWith(QStringLiteral("No se pudo abrir el puerto")));
        // An empty port means that no scale is set up, which has a text of its own, apart from a
        // port that cannot be opened.
        s.port.clear();
        QCOMPARE(readingOf(s), QStringLiteral("No hay una balanza configurada en este equipo."));
    }
};

QTEST_GUILESS_MAIN(TestSerialScale)
#include "test_serial_scale.moc"
