/*
 * Checks the bytes sent to thermal receipt printers, from single characters up to whole receipts,
 * and the stored printer settings. Sample companies, sales and layouts go through
 * EscPosReceipt::build, and decodeEscPos turns the bytes back into lines, bold and double-width
 * text, QR data, images, cuts and drawer pulses that can be compared. The same content is also
 * rendered as a PDF, whose words must match the printed ones. Encoding, wrapping and column layout
 * are tested on their own as well, so a failing receipt can be traced to the layer at fault.
 */
#include "platform/printing.h"
#include "services/escpos/escpos_encoder.h"
#include "services/escpos/escpos_receipt.h"
#include "services/escpos/thermal_printer_settings.h"
#include "support/escpos_decoder.h"
#include "support/needs_facility.h"
#include "pdf_reader.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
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
    // 52 characters, longer than the widest paper tested (48 columns), so this name wraps in each
    // layout.
    b.productName = QStringLiteral("Queso fresco de la casa, pieza grande para compartir");
    b.quantity = 1.25;
    b.unitPrice = 64;
    b.total = 80;
    s.items = {a, b};
    return s;
}

// Data of an accepted electronic document. Assigned to ReceiptContent::cpe it turns the plain
// sales note into a boleta with its own number and hash.
CpeInfo boleta()
{
    CpeInfo cpe;
    cpe.tipoDoc = QStringLiteral("03");
    cpe.numero = QStringLiteral("B001-00000077");
    cpe.hash = QStringLiteral("q2Xb8kQ0yT1hCk9oZl3mV0sA4uE=");
    cpe.qr = QStringLiteral("20123456789|03|B001|00000077|15.25|100.00|2026-03-05|1|12345678|");
    cpe.aceptado = true;
    return cpe;
}

EscPosLayout layout(EscPosLayout::Paper paper, EscPosCodePage page = EscPosCodePage::Pc858, bool fontB = false)
{
    EscPosLayout l;
    l.paper = paper;
    l.codePage = page;
    l.fontB = fontB;
    return l;
}

// Drops the blank lines and keeps the others untouched, padding included, since the column checks
// depend on it.
QStringList nonEmpty(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty())
            out << l;
    return out;
}

// The words of the lines in order, without the dashed dividers: what a
// reader takes from a receipt whatever its width.
QStringList words(const QStringList& lines)
{
    // A word made of nothing but dashes is dropped, which also removes the lone "-" of the footer.
    // B001-00000077 stays. Both sides of a comparison must therefore go through this function.
    QStringList out;
    for (const QString& l : lines)
        for (const QString& w : l.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (w.count(QLatin1Char('-')) != w.size())
                out << w;
    return out;
}

} // namespace

class TestEscPos : public QObject {
    Q_OBJECT
private slots:
    void accentsInBothCodePages_data()
    {
        // The enum travels as an int, which QtTest can store without a metatype declaration, and
        // is cast back in the test.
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
        // Neither character has a plain letter to fall back on. The emoji takes two UTF-16 units
        // in the QString and still gives a single question mark.
        QCOMPARE(EscPosEncoder::encodeText(QStringLiteral("ł😀"), EscPosCodePage::Wpc1252), QByteArray("??"));
        // WPC1252 carries the curly quotes itself.
        QCOMPARE(EscPosEncoder::encodeText(QStringLiteral("“x”"), EscPosCodePage::Wpc1252), QByteArray("\x93x\x94"));
    }

    void commandsAreTheStandardOnes()
    {
        // The code page is fixed when the encoder is made; initialise() sends it after the reset.
        // Its last byte, 0x10, is the 16 that the decoder reports for WPC1252 in
        // testTicketShowsTheAccents.
        EscPosEncoder e(EscPosCodePage::Wpc1252);
        e.initialise().drawerPulse(DrawerPin::Pin2).drawerPulse(DrawerPin::Pin5).cut();
        // The length is given because the sequence contains zero bytes, at which a plain C string
        // would end: 5 + 5 + 5 + 4 = 19.
        QCOMPARE(e.bytes(), QByteArray("\x1B\x40\x1B\x74\x10"
                                       "\x1B\x70\x00\x19\xFA"
                                       "\x1B\x70\x01\x19\xFA"
                                       "\x1D\x56\x42\x00",
                                       19));
    }

    void receiptDecodesToTheRollReceiptsLines_data()
    {
        // The third column is the width that columns() must return, and the line checks are then
        // made against that number.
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
        const QByteArray bytes = EscPosReceipt::build(c, l);
        const EscPosDecoded d = decodeEscPos(bytes);
        // The decoder met no command it does not know, so the lines below stand for the whole byte
        // stream.
        QCOMPARE(d.unknown, 0);
        QCOMPARE(d.codePages, QList<int>{19});
        // "ñ" and "ú" reach the printer as PC858's bytes.
        QVERIFY(bytes.contains(QByteArray("BODEGA PE\xA5"
                                          "A")));
        // The literal is split because a hex escape takes as many hex digits as follow it: "\xA3c"
        // would be read as one escape. The same holds for the "A" above.
        QVERIFY(bytes.contains(QByteArray("Az\xA3"
                                          "car rubia")));
        // A double-width character fills two columns, so such a line may hold half as many: 16 on
        // 58 mm paper, where the 11 letters of the shop name fit.
        for (const QString& line : d.lines)
            QVERIFY2(line.size() <= (d.doubleLines.contains(line) ? columns / 2 : columns), qPrintable(line));
        const QStringList lines = nonEmpty(d.lines);
        // Label at the left edge, value at the right, blanks between: on 32 columns "TOTAL:" and
        // "S/ 100.00" take 6 + 9 and leave 17 blanks. The longest pair used here is 26 characters,
        // so the count stays positive.
        auto pad = [columns](const QString& l, const QString& r) {
            return l + QString(columns - l.size() - r.size(), QLatin1Char(' ')) + r;
        };
        // The trade name is printed in capitals, the accented letter included.
        QCOMPARE(lines.first(), QStringLiteral("BODEGA PEÑA"));
        QVERIFY(d.doubleLines.contains(QStringLiteral("BODEGA PEÑA")));
        // Lines that must appear in this order. Others may stand between them, such as the product
        // rows, which are checked separately below.
        const QStringList expected{QStringLiteral("Inversiones Peña S.A.C."),
                                   QStringLiteral("RUC: 20123456789"),
                                   QStringLiteral("Jr. Ucayali 450, Cañete"),
                                   QStringLiteral("Sucursal: Principal"),
                                   QStringLiteral("NOTA DE VENTA"),
                                   QStringLiteral("NV01-00000012"),
                                   pad(QStringLiteral("Fecha:"), QStringLiteral("05/03/2026 14:07")),
                                   pad(QStringLiteral("Cliente:"), QStringLiteral("Cliente Varios")),
                                   pad(QStringLiteral("Atendido por:"), QStringLiteral("Ana Vendedora")),
                                   QStringLiteral("Azúcar rubia"),
                                   pad(QStringLiteral("Op. gravada:"), QStringLiteral("S/ 84.75")),
                                   pad(QStringLiteral("IGV (18%):"), QStringLiteral("S/ 15.25")),
                                   pad(QStringLiteral("TOTAL:"), QStringLiteral("S/ 100.00")),
                                   pad(QStringLiteral("Pago (Efectivo):"), QStringLiteral("S/ 120.00")),
                                   pad(QStringLiteral("Vuelto:"), QStringLiteral("S/ 20.00")),
                                   QStringLiteral("¡Gracias por su compra!")};
        // The search resumes after the last match, so a line that is present but too early counts
        // as missing.
        qsizetype from = 0;
        for (const QString& want : expected) {
            const qsizetype at = lines.indexOf(want, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: \"%1\"").arg(want)));
            from = at + 1;
        }
        // Each line's price, quantity and amount in their columns, the
        // amounts' right edges aligned.
        const QStringList rows = lines.filter(QStringLiteral("P.U. "));
        QCOMPARE(rows.size(), 2);
        // simplified() folds the column padding into single blanks, leaving the values; the
        // quantity shows its decimals when it has some (2, but 1.25).
        QVERIFY(rows[0].simplified() == QStringLiteral("P.U. S/ 10.00 2 S/ 20.00"));
        QVERIFY(rows[1].simplified() == QStringLiteral("P.U. S/ 64.00 1.25 S/ 80.00"));
        QVERIFY(rows[0].endsWith(QStringLiteral("S/ 20.00")) && rows[0].size() == columns);
        // The bold check uses the padded line, so the whole row is bold and not the label alone.
        QVERIFY(d.boldLines.contains(pad(QStringLiteral("TOTAL:"), QStringLiteral("S/ 100.00"))));
        QVERIFY(d.boldLines.contains(QStringLiteral("NOTA DE VENTA")));
        // The long name is wrapped, never cut.
        QVERIFY(lines.join(QLatin1Char(' '))
                    .contains(QStringLiteral("Queso fresco de la casa, pieza grande para compartir")
                                  .split(QLatin1Char(' '))
                                  .last()));
        // Joining the words of all lines undoes the wrapping, so the name must come out complete
        // and in order.
        QVERIFY(words(lines)
                    .join(QLatin1Char(' '))
                    .contains(QStringLiteral("Queso fresco de la casa, pieza grande para compartir")));
        QVERIFY(lines.join(QLatin1Char(' ')).endsWith(
            QStringLiteral("Documento interno - no constituye comprobante fiscal")));

        // Storing the QR data and printing it are separate commands to the printer, and both must
        // occur once.
        QCOMPARE(d.qrData.size(), 1);
        QCOMPARE(d.qrPrinted, 1);
        QCOMPARE(QString::fromUtf8(d.qrData.first()), ReceiptDocument::qrText(c.company, c.sale, c.cpe));
        QCOMPARE(d.cuts, 1);
        // No drawer pin was passed to build() and the shop has no logo, so neither a pulse nor an
        // image may appear.
        QVERIFY(d.drawerPins.isEmpty());
        QVERIFY(d.rasters.isEmpty());
    }

    void receiptReadsAsThePdfReceipt_data()
    {
        // The third row sets both flags, so the reprint also carries the discount and the
        // electronic document.
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("electronic");
        QTest::addColumn<bool>("splitReprint");
        QTest::newRow("nota de venta, 58 mm") << int(EscPosLayout::Paper::Mm58) << false << false;
        QTest::newRow("boleta with a discount, 80 mm") << int(EscPosLayout::Paper::Mm80) << true << false;
        QTest::newRow("reprint of a split payment, 80 mm") << int(EscPosLayout::Paper::Mm80) << true << true;
    }
    void receiptReadsAsThePdfReceipt()
    {
        QFETCH(int, paper);
        QFETCH(bool, electronic);
        QFETCH(bool, splitReprint);
        // The PDF is read back with external programs, so they are looked for before anything is
        // rendered.
        const QStringList missing = pdf_reader::missingTools();
        if (!missing.isEmpty())
            KALMORA_NEEDS(QStringLiteral("missing %1 (scripts/setup installs poppler-utils)").arg(missing.join(u',')));
        ReceiptContent c;
        c.company = shop();
        c.company.phone = QStringLiteral("987 654 321");
        c.sale = sale();
        c.sale.customerDoc = QStringLiteral("12345678");
        if (electronic) {
            // Lines worth 110.00, 10.00 off.
            c.sale.items[1].total = 90;
            // 20 + 90 - 10 is again 100, so the total, subtotal and tax from sale() still hold.
            c.sale.discount = 10;
            c.cpe = boleta();
            c.sunatUrl = QStringLiteral("https://consulta.example.test/cpe");
        }
        if (splitReprint) {
            // 60.00 by Yape, 40.00 in cash out of 60.00 handed over.
            c.copia = true;
            c.sale.paymentMethod = QStringLiteral("Yape");
            PaymentSplit::Applied yape;
            yape.method = QStringLiteral("Yape");
            yape.amount = Cents::fromCents(6000);
            yape.tendered = Cents::fromCents(6000);
            PaymentSplit::Applied cash;
            cash.method = PaymentSplit::cashMethod;
            cash.amount = Cents::fromCents(4000);
            cash.tendered = Cents::fromCents(6000);
            // The parts match the sale's own fields: 60 + 40 pays the 100, 60 + 60 handed over is
            // the 120 in amountPaid, and the 60 in cash less 40 gives the 20 of change.
            c.sale.payments = {yape, cash};
        }
        // Declared before the PDF file so that the directory is removed after it.
        QTemporaryDir dir;
        const auto pdf = pdf_reader::PdfFile::write(dir.filePath(QStringLiteral("r.pdf")),
                                                    Printing::renderPdf(ReceiptDocument(c).pdfJob()));
        // Font A and PC858, the defaults of layout().
        const EscPosDecoded d = decodeEscPos(EscPosReceipt::build(c, layout(EscPosLayout::Paper(paper))));
        // The same words in the same order: company, document, lines,
        // totals, amount in words, payment, footer.
        QCOMPARE(words(d.lines), words(pdf.lines()));
        // A discount absent from both documents would pass the comparison above, so its presence
        // is checked by itself.
        if (electronic)
            QVERIFY(words(d.lines).contains(QStringLiteral("Descuento:")));
        if (splitReprint) {
            QCOMPARE(d.boldLines.filter(QStringLiteral("COPIA")).size(), 1);
            // Two payment lines, one for each method, where the receipts paid in one go have one.
            QCOMPARE(nonEmpty(d.lines).filter(QStringLiteral("Pago (")).size(), 2);
        }
    }

    void electronicReceiptCarriesItsQrAndHash()
    {
        ReceiptContent c;
        c.company = shop();
        c.sale = sale();
        c.cpe = boleta();
        c.copia = true;
        const EscPosDecoded d = decodeEscPos(EscPosReceipt::build(c, layout(EscPosLayout::Paper::Mm80)));
        // value(0) returns an empty array when no QR was decoded, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(QString::fromUtf8(d.qrData.value(0)), ReceiptDocument::qrText(c.company, c.sale, c.cpe));
        QVERIFY(nonEmpty(d.lines).contains(QStringLiteral("B001-00000077")));
        QVERIFY(d.boldLines.contains(QStringLiteral("COPIA")));
        // Hash and label take 34 characters, which fits one line of 48 columns; on 58 mm paper,
        // with 32, this exact line could not appear.
        QVERIFY(nonEmpty(d.lines).contains(QStringLiteral("Hash: q2Xb8kQ0yT1hCk9oZl3mV0sA4uE=")));
    }

    void drawerPulseComesFirstWhenAsked()
    {
        ReceiptContent c;
        c.company = shop();
        c.sale = sale();
        const QByteArray bytes = EscPosReceipt::build(c, layout(EscPosLayout::Paper::Mm80), DrawerPin::Pin5);
        QCOMPARE(decodeEscPos(bytes).drawerPins, QList<int>{5});
        // indexOf() gives -1 for an absent pulse, which would also be smaller; the decoded pin
        // above rules that case out.
        QVERIFY(bytes.indexOf(QByteArray("\x1B\x70\x01", 3)) < bytes.indexOf(QByteArray("BODEGA")));
    }

    void logoIsARasterImage()
    {
        QImage logo(300, 100, QImage::Format_ARGB32);
        // QImage leaves new pixels uninitialised, so the right half must be cleared for the paper
        // check below.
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
        // The company stores its logo as Base64 text of an image file, hence the detour through a
        // PNG in memory.
        c.company.logo = QString::fromLatin1(png.toBase64());
        c.sale = sale();
        const QByteArray bytes = EscPosReceipt::build(c, layout(EscPosLayout::Paper::Mm58));
        const EscPosDecoded d = decodeEscPos(bytes);
        QCOMPARE(d.rasters.size(), 1);
        // Upper limits and not exact sizes: the picture of 300 by 100 already lies within both.
        QVERIFY(d.rasters.first().width() <= 384);
        QVERIFY(d.rasters.first().height() <= 120);
        // The black left half is ink, the transparent right half paper.
        const qsizetype start = bytes.indexOf(QByteArray("\x1D\x76\x30\x00", 4)) + 8;
        QCOMPARE(static_cast<unsigned char>(bytes.at(start)), 0xFF);
        // One bit per dot, with rows filled up to whole bytes: a width of 300 takes (300 + 7) / 8
        // = 38 bytes. The last byte of the first row lies in the transparent half.
        const int rowBytes = (d.rasters.first().width() + 7) / 8;
        QCOMPARE(static_cast<unsigned char>(bytes.at(start + rowBytes - 1)), 0x00);

        // Text that is not an image leaves the logo out, and the receipt is still built.
        c.company.logo = QStringLiteral("no es una imagen");
        QVERIFY(decodeEscPos(EscPosReceipt::build(c, layout(EscPosLayout::Paper::Mm58))).rasters.isEmpty());
    }

    // Exact results of the text helpers at small widths, including a word cut into pieces of four
    // and a value moved to its own line. In the last case the second line is 18 blanks, the
    // quantity, a blank and the 12 characters of the amount: 32 again.
    void wrapLabelValueAndRows()
    {
        // "uno dos" is exactly 7 characters, so a line may fill the full width.
        QCOMPARE(TicketText::wrap(QStringLiteral("uno dos tres"), 7), (QStringList{"uno dos", "tres"}));
        QCOMPARE(TicketText::wrap(QStringLiteral("abcdefghij"), 4), (QStringList{"abcd", "efgh", "ij"}));
        QCOMPARE(TicketText::labelValue(QStringLiteral("A:"), QStringLiteral("1"), 6), QStringList{"A:   1"});
        // 6 + 5 characters do not fit in 8, so the value goes to a second line, pushed right by
        // three blanks.
        QCOMPARE(TicketText::labelValue(QStringLiteral("Largo:"), QStringLiteral("12345"), 8),
                 (QStringList{"Largo:", "   12345"}));
        // 32 columns: 17 + 6 + 9.
        QCOMPARE(TicketText::rowLines({"DESCRIPCIÓN", "CANT", "IMPORTE"}, 32),
                 QStringList{"DESCRIPCIÓN        CANT  IMPORTE"});
        // An amount wider than its part keeps a space before it.
        QCOMPARE(TicketText::rowLines({"P.U. S/ 1,000.00", "1", "S/ 10,000.00"}, 32),
                 (QStringList{"P.U. S/ 1,000.00", "                  1 S/ 10,000.00"}));
    }

    void testTicketShowsTheAccents()
    {
        const EscPosLayout l = layout(EscPosLayout::Paper::Mm80, EscPosCodePage::Wpc1252);
        // The layout is passed twice: testTicket() lays out the text for that width and render()
        // turns the ticket into bytes.
        const EscPosDecoded d = decodeEscPos(EscPosTicket::render(EscPosReceipt::testTicket(shop(), l), l));
        QCOMPARE(d.codePages, QList<int>{16});
        // The line is compared after decoding with the selected page, so a wrong page number or a
        // wrong byte would both show up here.
        QVERIFY(d.lines.contains(QStringLiteral("Acentos: áéíóú ÁÉÍÓÚ ñ Ñ ü ¿? ¡!")));
        QCOMPARE(d.cuts, 1);
    }

    void storedSettingsAreReadSafely()
    {
        // The kind, paper, code page and pin differ from what fromTexts() or layout() falls back
        // to, so a value lost on the way to text and back would show as a default.
        ThermalPrinterSettings s;
        s.enabled = true;
        s.target.kind = RawPrinterTarget::Kind::CupsQueue;
        s.target.queue = QStringLiteral("Termica");
        s.layout = layout(EscPosLayout::Paper::Mm58, EscPosCodePage::Wpc1252, true);
        s.drawerOnCash = true;
        s.drawerPin = DrawerPin::Pin5;
        const ThermalPrinterSettings back = ThermalPrinterSettings::fromTexts(s.toTexts());
        QVERIFY(back.enabled && back.drawerOnCash);
        QCOMPARE(back.target.kind, RawPrinterTarget::Kind::CupsQueue);
        QCOMPARE(back.target.queue, QStringLiteral("Termica"));
        QCOMPARE(back.layout.paper, EscPosLayout::Paper::Mm58);
        QCOMPARE(back.layout.codePage, EscPosCodePage::Wpc1252);
        QCOMPARE(back.drawerPin, DrawerPin::Pin5);

        // Nothing stored, or texts that mean nothing: the defaults.
        QHash<QString, QString> junk{{"printer_kind", "laser"},
                                     {"escpos_port", "99999"},
                                     {"escpos_paper", "110"},
                                     {"drawer_pin", "9"},
                                     {"escpos_host", QString(5000, QLatin1Char('h'))}};
        // Bad texts do not raise an error: the unknown printer kind, paper and pin and a port
        // above 65535 are each replaced by the default.
        const ThermalPrinterSettings d = ThermalPrinterSettings::fromTexts(junk);
        // The junk table has no text for these two switches, and both stay off.
        QVERIFY(!d.enabled && !d.drawerOnCash);
        QCOMPARE(d.target.kind, RawPrinterTarget::Kind::Network);
        QCOMPARE(d.target.port, 9100);
        QCOMPARE(d.layout.paper, EscPosLayout::Paper::Mm80);
        QCOMPARE(d.drawerPin, DrawerPin::Pin2);
        // The overlong host is shortened from 5000 to 255 characters, where the other bad values
        // are replaced.
        QCOMPARE(d.target.host.size(), 255);
    }
};

// The PDF comparison paints text and so needs fonts, which a core application does not offer.
QTEST_MAIN(TestEscPos)
#include "test_escpos.moc"
