/*
 * Checks the barcode painter from two sides: symbols are painted, saved and decoded by an external
 * program, whose answer must equal the input, and the painted pixels and refused inputs are
 * checked directly. The round trip runs once for each data row through a helper that reuses one
 * file name in a temporary directory, so each symbol overwrites the one before.
 */
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/errors.h"
#include "services/barcode/barcode_painter.h"
#include "support/needs_facility.h"

// Symbols are drawn on a white image with a quiet zone around them and read
// back with zbarimg, the way a scanner would see them.
class TestBarcodePainter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString decode(BarcodePainter::Symbology symbology, const QString& data, const QSize& symbolSize)
    {
        // The 80 extra pixels and the offset of 40 below leave 40 white pixels on each side: a 300
        // x 300 symbol sits in a 380 x 380 image.
        QImage image(symbolSize + QSize(80, 80), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block destroys the painter before the image is saved, so painting has
            // ended by then.
            QPainter painter(&image);
            BarcodePainter::paint(painter, QRectF(QPointF(40, 40), QSizeF(symbolSize)), symbology, data);
        }
        const QString path = m_dir.filePath(QStringLiteral("symbol.png"));
        image.save(path);
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
        zbar.waitForFinished(30000);
        // Trimming drops the line break zbarimg prints after the data, so a row whose data begins
        // or ends with blanks could not match. If nothing is decoded the result is empty and the
        // comparison fails.
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            KALMORA_NEEDS(QStringLiteral("zbarimg is not installed (scripts/setup installs zbar-tools)"));
    }

    void decodesWhatWasEncoded_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QSize>("size");
        // The symbology travels through the table as an int and is cast back in the test, which
        // spares registering the enum as a metatype.
        const int qr = int(BarcodePainter::Symbology::qr);
        const int code128 = int(BarcodePainter::Symbology::code128);
        QTest::newRow("qr receipt text") << qr << QStringLiteral("20123456789|NV|NV01|00000012|15.25|100.00|05/03/2026|-")
                                         << QSize(300, 300);
        // A non-square target still gives square modules.
        QTest::newRow("qr in a wide box") << qr << QStringLiteral("hola") << QSize(400, 200);
        QTest::newRow("code128 internal code") << code128 << QStringLiteral("99123456789012") << QSize(400, 120);
        QTest::newRow("code128 letters") << code128 << QStringLiteral("ABC-123 x") << QSize(500, 120);
    }

    void decodesWhatWasEncoded()
    {
        QFETCH(int, symbology);
        QFETCH(QString, data);
        QFETCH(QSize, size);
        QCOMPARE(decode(BarcodePainter::Symbology(symbology), data, size), data);
    }

    void qrKeepsSquareModulesCentred()
    {
        const auto shape = BarcodePainter::shape(BarcodePainter::Symbology::qr, QStringLiteral("hola"));
        QCOMPARE(shape.size.width(), shape.size.height());
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            BarcodePainter::paint(painter, QRectF(0, 0, 400, 200), shape, true);
        }
        // Nothing is drawn outside the centred 200 x 200 square.
        for (int y = 0; y < 200; ++y) {
            // The square's side is the box height, 200, so it starts at x = (400 - 200) / 2 = 100
            // and ends before 300. Columns 50 and 350 run down the middle of the two margins.
            QCOMPARE(image.pixelColor(50, y), QColor(Qt::white));
            QCOMPARE(image.pixelColor(350, y), QColor(Qt::white));
        }
        // Its top-left finder pattern is dark.
        QCOMPARE(image.pixelColor(103, 3), QColor(Qt::black));
    }

    void refusesWhatCannotBeEncoded()
    {
        QVERIFY_THROWS_EXCEPTION(ArgumentError, BarcodePainter::shape(BarcodePainter::Symbology::code128, QString()));
        // Code 128 holds at most a few dozen characters.
        QVERIFY_THROWS_EXCEPTION(ArgumentError,
                                 BarcodePainter::shape(BarcodePainter::Symbology::code128, QString(200, u'A')));
    }
};

QTEST_MAIN(TestBarcodePainter)
#include "test_barcode_painter.moc"
