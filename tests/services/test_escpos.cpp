#include "services/escpos/escpos_encoder.h"
#include "services/escpos/escpos_receipt.h"
#include "support/escpos_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {

Company shop()
{
    Company c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("Bodega Peña");
    c.legalName = QStringLiteral("Inversiones Peña S.A.C.");
    c.ruc = QStringLiteral("20123456789");
    c.address = QStringLiteral("Jr. Ucayali 450, Cañete");
    c.receiptFooter = QStringLiteral("¡Gracias por su compra!");
    return c;
}

Sale sale()
{
    Sale s;
    s.id = QStringLiteral("s1");
    s.companyId = QStringLiteral("c1");
    s.userName = QStringLiteral("Ana Vendedora");
    s.customerName = QStringLiteral("Cliente Varios");
    s.branchName = QStringLiteral("Principal");
    s.series = QStringLiteral("NV01");
    s.number = 12;
    s.date = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    s.subtotal = 84.75;
    s.tax = 15.25;
    s.total = 100.00;
    s.amountPaid = 120.00;
    s.changeGiven = 20.00;
    SaleItem a;
    a.productName = QStringLiteral("Azúcar rubia");
    a.quantity = 2;
    a.unitPrice = 10;
    a.total = 20;
    SaleItem b;
    b.productName = QStringLiteral("Queso fresco de la casa, pieza grande para compartir");
    b.quantity = 1.25;
    b.unitPrice = 64;
    b.total = 80;
    s.items = {a, b};
    return s;
}

EscPosLayout layout(EscPosLayout::Paper paper, EscPosCodePage page = EscPosCodePage::Pc858, bool fontB = false)
{
    EscPosLayout l;
    l.paper = paper;
    l.codePage = page;
    l.fontB = fontB;
    return l;
}

QStringList nonEmpty(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty())
            out << l;
    return out;
}

} // namespace

class TestEscPos : public QObject {
    Q_OBJECT
private slots:
    void accentsInBothCodePages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("expected");
        // "ñáé¿¡Ñ€" in each page's bytes.
        QTest::newRow("PC858") << int(EscPosCodePage::Pc858) << QByteArray("\xA4\xA0\x82\xA8\xAD\xA5\xD5");
        QTest::newRow("WPC1252") << int(EscPosCodePage::Wpc1252) << QByteArray("\xF1\xE1\xE9\xBF\xA1\xD1\x80");
    }
    void accentsInBothCodePages()
    {
        QFETCH(int, page);
        QFETCH(QByteArray, expected);
        QCOMPARE(EscPosEncoder::encodeText(QStringLiteral("ñáé¿¡Ñ€"), EscPosCodePage(page)), expected);
    }

    void missingCharactersPrintAsTheirPlainLetter()
    {
        // ǎ ő ł are in neither page; quotes and dashes have look-alikes;
        // control characters never reach the printer.
        QCOMPARE(EscPosEncoder::encodeText(QStringLiteral("Crǎ Dő “x”–y…\x1B\x07z"), EscPosCodePage::Pc858),
                 QByteArray("Cra Do \"x\"-y...z"));
        QCOMPARE(EscPosEncoder::encodeText(QStringLiteral("ł😀"), EscPosCodePage::Wpc1252), QByteArray("??"));
        // WPC1252 carries the curly quotes itself.
        QCOMPARE(EscPosEncoder::encodeText(QStringLiteral("“x”"), EscPosCodePage::Wpc1252), QByteArray("\x93x\x94"));
    }

    void commandsAreTheStandardOnes()
    {
        EscPosEncoder e(EscPosCodePage::Wpc1252);
        e.initialise().drawerPulse(DrawerPin::Pin2).drawerPulse(DrawerPin::Pin5).cut();
        QCOMPARE(e.bytes(), QByteArray("\x1B\x40\x1B\x74\x10"
                                       "\x1B\x70\x00\x19\xFA"
                                       "\x1B\x70\x01\x19\xFA"
                                       "\x1D\x56\x42\x00",
                                       19));
    }

    void receiptDecodesToTheRollReceiptsLines_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("fontB");
        QTest::addColumn<int>("columns");
        QTest::newRow("58 mm") << int(EscPosLayout::Paper::Mm58) << false << 32;
        QTest::newRow("80 mm") << int(EscPosLayout::Paper::Mm80) << false << 48;
        QTest::newRow("80 mm font B") << int(EscPosLayout::Paper::Mm80) << true << 42;
    }
    void receiptDecodesToTheRollReceiptsLines()
    {
        QFETCH(int, paper);
        QFETCH(bool, fontB);
        QFETCH(int, columns);
        ReceiptContent c;
        c.company = shop();
        c.sale = sale();
        const EscPosLayout l = layout(EscPosLayout::Paper(paper), EscPosCodePage::Pc858, fontB);
        QCOMPARE(l.columns(), columns);
        const EscPosDecoded d = decodeEscPos(EscPosReceipt::build(c, l));
        QCOMPARE(d.unknown, 0);
        QCOMPARE(d.codePages, QList<int>{19});
        for (const QString& line : d.lines)
            QVERIFY2(line.size() <= (d.doubleLines.contains(line) ? columns / 2 : columns), qPrintable(line));
        const QStringList lines = nonEmpty(d.lines);
        auto pad = [columns](const QString& l, const QString& r) {
            return l + QString(columns - l.size() - r.size(), QLatin1Char(' ')) + r;
        };
        QCOMPARE(lines.first(), QStringLiteral("BODEGA PEÑA"));
        QVERIFY(d.doubleLines.contains(QStringLiteral("BODEGA PEÑA")));
        const QStringList expected{QStringLiteral("Inversiones Peña S.A.C."), QStringLiteral("RUC: 20123456789"),
                                   QStringLiteral("Jr. Ucayali 450, Cañete"), QStringLiteral("Sucursal: Principal"),
                                   QStringLiteral("NOTA DE VENTA"), QStringLiteral("NV01-00000012"),
                                   pad(QStringLiteral("Fecha:"), QStringLiteral("05/03/2026 14:07")),
                                   pad(QStringLiteral("Cliente:"), QStringLiteral("Cliente Varios")),
                                   pad(QStringLiteral("Atendido por:"), QStringLiteral("Ana Vendedora")),
                                   QStringLiteral("Azúcar rubia"),
                                   pad(QStringLiteral("2 x S/ 10.00"), QStringLiteral("S/ 20.00")),
                                   pad(QStringLiteral("1.25 x S/ 64.00"), QStringLiteral("S/ 80.00")),
                                   pad(QStringLiteral("OP. GRAVADA:"), QStringLiteral("S/ 84.75")),
                                   pad(QStringLiteral("IGV (18%):"), QStringLiteral("S/ 15.25")),
                                   pad(QStringLiteral("TOTAL:"), QStringLiteral("S/ 100.00")),
                                   pad(QStringLiteral("Pago (Efectivo):"), QStringLiteral("S/ 120.00")),
                                   pad(QStringLiteral("Vuelto:"), QStringLiteral("S/ 20.00")),
                                   QStringLiteral("¡Gracias por su compra!")};
        qsizetype from = 0;
        for (const QString& want : expected) {
            const qsizetype at = lines.indexOf(want, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: \"%1\"").arg(want)));
            from = at + 1;
        }
        QVERIFY(d.boldLines.contains(pad(QStringLiteral("TOTAL:"), QStringLiteral("S/ 100.00"))));
        QVERIFY(d.boldLines.contains(QStringLiteral("NOTA DE VENTA")));
        // The long name is wrapped, never cut.
        QCOMPARE(lines.filter(QStringLiteral("Queso")).size(), 1);
        QVERIFY(lines.join(QLatin1Char(' ')).contains(QStringLiteral("pieza grande para compartir")));
        QVERIFY(lines.join(QLatin1Char(' ')).endsWith(
            QStringLiteral("Documento interno - no constituye comprobante fiscal")));

        QCOMPARE(d.qrData.size(), 1);
        QCOMPARE(d.qrPrinted, 1);
        QCOMPARE(QString::fromUtf8(d.qrData.first()), ReceiptDocument::qrText(c.company, c.sale, c.cpe));
        QCOMPARE(d.cuts, 1);
        QVERIFY(d.drawerPins.isEmpty());
        QVERIFY(d.rasters.isEmpty());
    }

    void electronicReceiptCarriesItsQrAndHash()
    {
        ReceiptContent c;
        c.company = shop();
        c.sale = sale();
        CpeInfo cpe;
        cpe.tipoDoc = QStringLiteral("03");
        cpe.numero = QStringLiteral("B001-00000077");
        cpe.hash = QStringLiteral("q2Xb8kQ0yT1hCk9oZl3mV0sA4uE=");
        cpe.qr = QStringLiteral("20123456789|03|B001|00000077|15.25|100.00|2026-03-05|1|12345678|");
        cpe.aceptado = true;
        c.cpe = cpe;
        const EscPosDecoded d = decodeEscPos(EscPosReceipt::build(c, layout(EscPosLayout::Paper::Mm80)));
        QCOMPARE(QString::fromUtf8(d.qrData.value(0)), ReceiptDocument::qrText(c.company, c.sale, c.cpe));
        QVERIFY(nonEmpty(d.lines).contains(QStringLiteral("B001-00000077")));
        QVERIFY(nonEmpty(d.lines).contains(QStringLiteral("Hash: q2Xb8kQ0yT1hCk9oZl3mV0sA4uE=")));
    }

    void logoIsARasterImage()
    {
        QImage logo(300, 100, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        for (int x = 0; x < 150; ++x)
            for (int y = 0; y < 100; ++y)
                logo.setPixel(x, y, qRgb(0, 0, 0));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        ReceiptContent c;
        c.company = shop();
        c.company.logo = QString::fromLatin1(png.toBase64());
        c.sale = sale();
        const QByteArray bytes = EscPosReceipt::build(c, layout(EscPosLayout::Paper::Mm58));
        const EscPosDecoded d = decodeEscPos(bytes);
        QCOMPARE(d.rasters.size(), 1);
        QVERIFY(d.rasters.first().width() <= 384);
        QVERIFY(d.rasters.first().height() <= 120);
        // The black left half is ink, the transparent right half paper.
        const qsizetype start = bytes.indexOf(QByteArray("\x1D\x76\x30\x00", 4)) + 8;
        QCOMPARE(static_cast<unsigned char>(bytes.at(start)), 0xFF);
        const int rowBytes = (d.rasters.first().width() + 7) / 8;
        QCOMPARE(static_cast<unsigned char>(bytes.at(start + rowBytes - 1)), 0x00);

        c.company.logo = QStringLiteral("no es una imagen");
        QVERIFY(decodeEscPos(EscPosReceipt::build(c, layout(EscPosLayout::Paper::Mm58))).rasters.isEmpty());
    }

    void wrapAndLabelValue()
    {
        QCOMPARE(EscPosReceipt::wrap(QStringLiteral("uno dos tres"), 7), (QStringList{"uno dos", "tres"}));
        QCOMPARE(EscPosReceipt::wrap(QStringLiteral("abcdefghij"), 4), (QStringList{"abcd", "efgh", "ij"}));
        QCOMPARE(EscPosReceipt::labelValue(QStringLiteral("A:"), QStringLiteral("1"), 6), QStringList{"A:   1"});
        QCOMPARE(EscPosReceipt::labelValue(QStringLiteral("Largo:"), QStringLiteral("12345"), 8),
                 (QStringList{"Largo:", "   12345"}));
    }

    void testTicketShowsTheAccents()
    {
        const EscPosDecoded d =
            decodeEscPos(EscPosReceipt::testTicket(shop(), layout(EscPosLayout::Paper::Mm80, EscPosCodePage::Wpc1252)));
        QCOMPARE(d.codePages, QList<int>{16});
        QVERIFY(d.lines.contains(QStringLiteral("Acentos: áéíóú ÁÉÍÓÚ ñ Ñ ü ¿? ¡!")));
        QCOMPARE(d.cuts, 1);
    }
};

QTEST_GUILESS_MAIN(TestEscPos)
#include "test_escpos.moc"
