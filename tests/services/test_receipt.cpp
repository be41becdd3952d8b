/*
 * Builds receipts with ReceiptService, writes the resulting PDFs to a temporary directory and
 * reads them back through pdf_reader, so the checks cover what stands on the page: text order,
 * word positions, decoded codes, images and page size. Smaller tests cover the stored paper
 * preferences, the code data and the amount in words, and the last ones print through the dialog
 * with queued answers. One database, opened in initTestCase, serves the whole run. The init slot
 * must clear the receipt preferences and dialog answers before each test, since slot, paper and
 * column values would otherwise carry over into the next one.
 */
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "core/errors.h"
#include "data/app_database.h"
#include "platform/printing.h"
#include "services/receipt/amount_in_words.h"
#include "services/receipt/receipt_document.h"
#include "services/receipt/receipt_paper.h"
#include "services/receipt/receipt_service.h"
#include "support/needs_facility.h"
#include "support/orthography.h"
#include "support/test_env.h"
#include "pdf_reader.h"

using pdf_reader::PdfFile;

namespace {

// PDF coordinates are in points, 72 to the inch, and an inch is 25.4 mm. A roll of 80 mm is
// therefore about 226.77 points wide and an A4 sheet of 297 mm about 841.89 points high.
constexpr double pointsPerMm = 72.0 / 25.4;
// Handed to the code under test through an environment variable in initTestCase, then expected
// word for word at the end of an electronic receipt on the roll.
const QString sunatUrl = QStringLiteral("https://consulta.example.test/cpe");

// Name and legal name differ on purpose, so both are printed on the roll unless a test makes them
// equal. Currency symbol, tax name and tax rate stay at their defaults, which the expected texts
// show as "S/", "IGV" and 18%.
Company sampleCompany()
{
    Company c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("Bodega Sol");
    c.legalName = QStringLiteral("Inversiones Sol S.A.C.");
    c.ruc = QStringLiteral("20123456789");
    c.address = QStringLiteral("Av. Los Olivos 123, Lima");
    c.phone = QStringLiteral("987654321");
    c.receiptFooter = QStringLiteral("Gracias por su compra");
    return c;
}

// The money fields are fixed and do not follow from the items: two items come to 20.00 + 15.00 =
// 35.00, yet the total stays 84.75 + 15.25 = 100.00. Tests that check the sums against the lines
// have to set these fields themselves.
Sale sampleSale(int itemCount = 2)
{
    Sale s;
    s.id = QStringLiteral("s1");
    s.companyId = QStringLiteral("c1");
    s.userName = QStringLiteral("Ana Vendedora");
    s.customerName = QStringLiteral("Cliente Varios");
    s.branchName = QStringLiteral("Principal");
    s.series = QStringLiteral("NV01");
    // Printed padded to eight digits, so the receipt number reads NV01-00000012.
    s.number = 12;
    s.date = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    s.subtotal = 84.75;
    s.tax = 15.25;
    s.total = 100.00;
    s.amountPaid = 100.00;
    const QStringList names{QStringLiteral("Arroz Costeno 5kg"), QStringLiteral("Aceite Primor 1L")};
    for (int i = 0; i < itemCount; ++i) {
        SaleItem item;
        // Items past the two named ones are numbered from one, so the last of 80 items is
        // "Producto 80", which the shrinking test looks up.
        item.productName = i < names.size() ? names[i] : QStringLiteral("Producto %1").arg(i + 1);
        // Only the second item has a fractional quantity, so one receipt shows both forms: "2"
        // without decimals and "1.5" with one.
        item.quantity = i == 1 ? 1.5 : 2.0;
        item.unitPrice = 10;
        item.total = item.quantity * item.unitPrice;
        s.items.push_back(item);
    }
    return s;
}

// Gives an accepted document; tests switch the flags for the other states. Only type "01" gets the
// F001 number and any other type the B001 one, credit and debit notes included, so the number does
// not tell the types apart.
CpeInfo sampleCpe(const QString& tipoDoc)
{
    CpeInfo cpe;
    cpe.tipoDoc = tipoDoc;
    cpe.numero = tipoDoc == QLatin1String("01") ? QStringLiteral("F001-00000045") : QStringLiteral("B001-00000077");
    cpe.hash = QStringLiteral("q2Xb8kQ0yT1hCk9oZl3mV0sA4uE=");
    // Uses the number set above, so it has to come after it. The receipt must carry this text
    // unchanged in its code, and its date format differs from that of ReceiptService::qrData,
    // which shows which of the two sources was used.
    cpe.qr = QStringLiteral("20123456789|%1|%2|15.25|100.00|2026-03-05|1|12345678|").arg(tipoDoc, cpe.numero);
    cpe.aceptado = true;
    return cpe;
}

QString pngBase64(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into the byte array, so the PNG is complete there once save
    // returns.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Qt Test calls initTestCase once, then init before each test function and before each row of a
// data-driven one, and cleanupTestCase last. A slot ending in _data only supplies rows to the slot
// of the same name without that ending.
class TestReceipt : public QObject {
    Q_OBJECT

    std::unique_ptr<OpenDatabase> m_db;
    // Removes its files along with the test object, unless initTestCase switches that off.
    QTemporaryDir m_dir;
    // Shared by build, nextPath and the page images and raised before use, so no two files of a
    // run get the same name, whichever helper asks.
    int m_files = 0;

    // Runs the build task to its end and stores the bytes under a new name for the PDF tools to
    // read. Paper and slot are passed in directly rather than taken from the preferences, but the
    // roll's column width and left margin still come from the database, which rollColumnPlacement
    // relies on.
    PdfFile build(const Company& company, const Sale& sale, const std::optional<CpeInfo>& cpe,
                  ReceiptPaper::Value paper = ReceiptPaper::roll80, int slot = 0, bool copia = false)
    {
        const QByteArray bytes = runTask(ReceiptService::buildTicket(testDatabase(), company, sale, cpe, paper, slot, copia));
        return PdfFile::write(m_dir.filePath(QStringLiteral("receipt%1.pdf").arg(++m_files)), bytes);
    }

    // Reserves a name without creating the file; the file appears when a queued dialog answer
    // prints to it.
    QString nextPath() { return m_dir.filePath(QStringLiteral("printed%1.pdf").arg(++m_files)); }

    // Writes raw text past the save functions of ReceiptPaper, which lets a test store values that
    // those functions would not produce.
    static void setPref(const QString& key, const QString& value)
    {
        runTask(testDatabase().setPref(key, value));
    }

    // Each needle must be found after the one before it, with other lines allowed in between, so a
    // test lists only the rows it cares about. A negative result means that all were found. QFAIL
    // returns from this helper alone: the test is marked as failed, but its remaining checks still
    // run.
    static void verifyInOrder(const PdfFile& pdf, const QStringList& needles)
    {
        const QStringList lines = pdf.lines();
        const int missing = pdf_reader::firstOutOfOrder(lines, needles);
        if (missing >= 0)
            QFAIL(qPrintable(QStringLiteral("\"%1\" not found in order in:\n%2").arg(needles[missing], lines.join(u'\n'))));
    }

private slots:
    void initTestCase()
    {
        // The checks depend on external programs that extract text and decode codes, so their
        // presence is tested before anything else is set up.
        const QStringList missing = pdf_reader::missingTools();
        if (!missing.isEmpty())
            KALMORA_NEEDS(QStringLiteral("missing %1 (scripts/setup installs poppler-utils and zbar-tools)")
                              .arg(missing.join(QStringLiteral(", "))));
        // Has to be set before the first electronic receipt is built, because its closing sentence
        // contains this address.
        qputenv("KALMORA_SUNAT_URL", sunatUrl.toUtf8());
        m_db = std::make_unique<OpenDatabase>();
        // With this variable set, the PDFs outlive the run and can be opened to see what a failed
        // check saw.
        if (qEnvironmentVariableIsSet("KALMORA_KEEP_RECEIPTS")) {
            m_dir.setAutoRemove(false);
            qInfo() << "receipts kept in" << m_dir.path();
        }
    }

    // Closes the database while the test run is still in progress instead of leaving it to the
    // destruction of the test object.
    void cleanupTestCase() { m_db.reset(); }

    // Removing the preferences brings back the defaults: the 80 mm roll, slot 0, a 68 mm column
    // and a 4 mm left margin. Without this, the shared sheet test would leave the slot at 1 and
    // the next test on such a sheet would start in the lower half.
    void init()
    {
        Printing::clearDialogAnswers();
        for (const char* key : {"receipt_paper", "a4_slot", "ticket_width_mm", "ticket_left_mm"})
            runTask(testDatabase().removePref(QString::fromLatin1(key)));
    }

    // Ties the order of ReceiptPaper::all to the keys and labels and sends each value through save
    // and current. The keys are what the database holds: if one were renamed, a preference stored
    // earlier would count as unknown and fall back to the roll.
    void paperMembers()
    {
        QCOMPARE(ReceiptPaper::all.size(), size_t(4));
        const QStringList keys{"ticket", "a4", "a4half", "a4two"};
        const QStringList labels{"Ticket térmico 80 mm", "A4 completa (1 comprobante por hoja)",
                                 "A4 mitad superior (1 comprobante, media hoja)",
                                 "A4 compartida (2 comprobantes por hoja)"};
        for (size_t i = 0; i < ReceiptPaper::all.size(); ++i) {
            QCOMPARE(ReceiptPaper::key(ReceiptPaper::all[i]), keys[int(i)]);
            QCOMPARE(ReceiptPaper::label(ReceiptPaper::all[i]), labels[int(i)]);
            runTask(ReceiptPaper::save(testDatabase(), ReceiptPaper::all[i]));
            QCOMPARE(runTask(testDatabase().getPref(QStringLiteral("receipt_paper"))), keys[int(i)]);
            QCOMPARE(runTask(ReceiptPaper::current(testDatabase())), ReceiptPaper::all[i]);
        }
    }

    // Values that cannot be read give the default, while readable ones outside the range are
    // pulled to its nearest end: 40 to 80 mm for the width and 0 to 20 mm for the left margin.
    // Paper values are converted to double so that one column of expectations serves all four
    // keys.
    void storedPreferencesAreReadSafely_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // "<none>" leaves it missing
        QTest::addColumn<double>("expected");
        const QString none = QStringLiteral("<none>");
        QTest::newRow("paper missing") << "receipt_paper" << none << double(ReceiptPaper::roll80);
        // Keys are matched with their exact case: "a4" is a known key and "A4" is not.
        QTest::newRow("paper unknown key") << "receipt_paper" << "A4" << double(ReceiptPaper::roll80);
        QTest::newRow("slot missing") << "a4_slot" << none << 0.0;
        QTest::newRow("slot not a number") << "a4_slot" << "uno" << 0.0;
        QTest::newRow("slot not an integer") << "a4_slot" << "1.5" << 0.0;
        // Any whole number is returned as stored. What a slot other than 0 or 1 means is settled
        // at layout time, as a4Placements shows.
        QTest::newRow("slot other value") << "a4_slot" << "7" << 7.0;
        QTest::newRow("width missing") << "ticket_width_mm" << none << 68.0;
        QTest::newRow("width not a number") << "ticket_width_mm" << "ancho" << 68.0;
        // Such text can convert to a double without an error, and comparisons with it are false,
        // so a range check alone might let it through to the layout.
        QTest::newRow("width not finite") << "ticket_width_mm" << "nan" << 68.0;
        QTest::newRow("width decimal") << "ticket_width_mm" << "72.5" << 72.5;
        QTest::newRow("width above 80") << "ticket_width_mm" << "90" << 80.0;
        QTest::newRow("width below 40") << "ticket_width_mm" << "10" << 40.0;
        QTest::newRow("left missing") << "ticket_left_mm" << none << 4.0;
        // An empty stored value is a different case from a missing one, but it leads to the same
        // default.
        QTest::newRow("left not a number") << "ticket_left_mm" << "" << 4.0;
        QTest::newRow("left negative") << "ticket_left_mm" << "-3" << 0.0;
        QTest::newRow("left above 20") << "ticket_left_mm" << "25.0" << 20.0;
    }

    void storedPreferencesAreReadSafely()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(double, expected);
        if (stored != QLatin1String("<none>"))
            setPref(key, stored);
        // The three readers return different types, an enum, an integer and a box, which are all
        // brought to double here for a single comparison.
        double read = 0;
        if (key == QLatin1String("receipt_paper"))
            read = runTask(ReceiptPaper::current(testDatabase()));
        else if (key == QLatin1String("a4_slot"))
            read = runTask(ReceiptPaper::slot(testDatabase()));
        else if (key == QLatin1String("ticket_width_mm"))
            read = runTask(ReceiptPaper::ticketBox(testDatabase())).widthMm;
        else
            read = runTask(ReceiptPaper::ticketBox(testDatabase())).leftMm;
        QCOMPARE(read, expected);
    }

    // Whole millimetres keep one decimal, so 68 is stored as "68.0", while the slot is stored as a
    // plain integer. Code that reads these preferences has to accept both forms.
    void ticketBoxIsStoredAsDecimalText()
    {
        runTask(ReceiptPaper::saveTicketBox(testDatabase(), 68, 4.5));
        QCOMPARE(runTask(testDatabase().getPref(QStringLiteral("ticket_width_mm"))), QStringLiteral("68.0"));
        QCOMPARE(runTask(testDatabase().getPref(QStringLiteral("ticket_left_mm"))), QStringLiteral("4.5"));
        runTask(ReceiptPaper::setSlot(testDatabase(), 1));
        QCOMPARE(runTask(testDatabase().getPref(QStringLiteral("a4_slot"))), QStringLiteral("1"));
    }

    // The text has eight fields split by bars: RUC, "NV", series, padded number, tax, total, date
    // and customer document. A missing document becomes "-", but a missing RUC leaves its field
    // empty, so the positions of the others do not shift.
    void qrDataOfANotaDeVenta_data()
    {
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<QString>("doc");
        QTest::addColumn<double>("tax");
        QTest::addColumn<QString>("expected");
        QTest::newRow("without customer document")
            << "20123456789" << "" << 15.25 << "20123456789|NV|NV01|00000012|15.25|100.00|05/03/2026|-";
        QTest::newRow("with customer document")
            << "20123456789" << "10456789012" << 15.25 << "20123456789|NV|NV01|00000012|15.25|100.00|05/03/2026|10456789012";
        QTest::newRow("company without ruc") << "" << "" << 0.0 << "|NV|NV01|00000012|0.00|100.00|05/03/2026|-";
    }

    void qrDataOfANotaDeVenta()
    {
        QFETCH(QString, ruc);
        QFETCH(QString, doc);
        QFETCH(double, tax);
        QFETCH(QString, expected);
        Company company = sampleCompany();
        company.ruc = ruc;
        Sale sale = sampleSale();
        sale.customerDoc = doc;
        sale.tax = tax;
        QCOMPARE(ReceiptService::qrData(company, sale), expected);
    }

    // Covers the plainest receipt: no electronic document, discount, customer document or change.
    // It checks both the rows that must appear, in order, and the optional ones that must not.
    void notaDeVentaOnTheRoll()
    {
        Company company = sampleCompany();
        company.legalName = company.name; // printed once
        const Sale sale = sampleSale();
        const PdfFile pdf = build(company, sale, std::nullopt);
        verifyInOrder(pdf, {"BODEGA SOL", "RUC: 20123456789", "Av. Los Olivos 123, Lima", "Tel: 987654321",
                            "Sucursal: Principal", "NOTA DE VENTA", "NV01-00000012", "------------------------------------------",
                            "Fecha: 05/03/2026 14:07", "Cliente: Cliente Varios", "Atendido por: Ana Vendedora",
                            "DESCRIPCIÓN CANT IMPORTE", "Arroz Costeno 5kg", "P.U. S/ 10.00 2 S/ 20.00",
                            "Aceite Primor 1L", "P.U. S/ 10.00 1.5 S/ 15.00", "Op. gravada: S/ 84.75",
                            "IGV (18%): S/ 15.25", "TOTAL: S/ 100.00", "Pago (Efectivo): S/ 100.00",
                            "Gracias por su compra", "Documento interno - no constituye comprobante fiscal"});
        const QString text = pdf.text();
        // The heading is printed in capitals, so the count ignores case; a legal name equal to the
        // trade name must not add a second line.
        QCOMPARE(text.count(QStringLiteral("Bodega Sol"), Qt::CaseInsensitive), 1);
        QVERIFY(!text.contains(QStringLiteral("Doc:")));
        QVERIFY(!text.contains(QStringLiteral("Descuento")));
        QVERIFY(!text.contains(QStringLiteral("Subtotal")));
        QVERIFY(!text.contains(QStringLiteral("SON:")));
        QVERIFY(!text.contains(QStringLiteral("COPIA")));
        QVERIFY(!text.contains(QStringLiteral("ANULADA")));
        QVERIFY(!text.contains(QStringLiteral("Vuelto")));
        QVERIFY(!text.contains(QStringLiteral("VENTA AL POR MAYOR")));
        QVERIFY(!text.contains(QStringLiteral("Representación")));
        QCOMPARE(pdf.lines().last(), QStringLiteral("Documento interno - no constituye comprobante fiscal"));
        // Comparing the whole list also proves that there is exactly one code on the receipt.
        QCOMPARE(pdf.codes(), QStringList{ReceiptService::qrData(company, sale)});
    }

    // Fills the fields that switch on optional rows. The subtotal row is the amount before the
    // discount, 100.00 + 5.00 = 105.00, and the change is 102.50 - 100.00 = 2.50.
    void optionalRowsOnTheRoll()
    {
        Company company = sampleCompany();
        company.currencySymbol = QStringLiteral("$");
        company.taxName = QStringLiteral("IVA");
        company.taxRate = 18; // today's rate; the sale keeps its own
        Sale sale = sampleSale();
        // The printed label must be "IVA (10.5%)": the name comes from the company but the rate
        // from the sale, so changing the company's rate does not alter receipts of earlier sales.
        sale.taxRate = 10.5;
        sale.customerDoc = QStringLiteral("12345678");
        sale.priceType = QStringLiteral("mayorista");
        sale.discount = 5;
        sale.paymentMethod = QStringLiteral("Yape");
        sale.amountPaid = 102.5;
        sale.changeGiven = 2.5;
        const PdfFile pdf = build(company, sale, std::nullopt);
        verifyInOrder(pdf, {"BODEGA SOL", "Inversiones Sol S.A.C.", "NV01-00000012", "VENTA AL POR MAYOR",
                            "Fecha:", "Cliente: Cliente Varios", "Doc: 12345678", "Atendido por:",
                            "Subtotal: $ 105.00", "Descuento: - $ 5.00", "Op. gravada: $ 84.75",
                            "IVA (10.5%): $ 15.25", "TOTAL: $ 100.00",
                            "Pago (Yape): $ 102.50", "Vuelto: $ 2.50"});
        QCOMPARE(pdf.codes(), QStringList{"20123456789|NV|NV01|00000012|15.25|100.00|05/03/2026|12345678"});
    }

    // The rows also fix which state wins when several flags are set. The demo notice comes before
    // the others, pending gives its own notice, an accepted document has none, and one with no
    // flag at all reads as not accepted.
    void electronicReceipts_data()
    {
        QTest::addColumn<QString>("tipoDoc");
        QTest::addColumn<int>("flags"); // 1 demo, 2 pending, 4 accepted
        QTest::addColumn<bool>("withQr");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::newRow("factura accepted") << "01" << 4 << true << "FACTURA ELECTRÓNICA" << "";
        QTest::newRow("boleta pending") << "03" << 2 << true << "BOLETA DE VENTA ELECTRÓNICA"
                                        << "PENDIENTE DE ENVÍO A SUNAT";
        QTest::newRow("credit note in test mode") << "07" << (1 | 2 | 4) << true << "NOTA DE CRÉDITO ELECTRÓNICA"
                                                  << "COMPROBANTE DE PRUEBA - SIN VALOR FISCAL";
        QTest::newRow("debit note rejected, no qr") << "08" << 0 << false << "NOTA DE DÉBITO ELECTRÓNICA"
                                                    << "NO ACEPTADO POR SUNAT";
        // A type code without a title of its own falls back to the general word.
        QTest::newRow("other type") << "09" << 4 << true << "COMPROBANTE" << "";
    }

    void electronicReceipts()
    {
        QFETCH(QString, tipoDoc);
        QFETCH(int, flags);
        QFETCH(bool, withQr);
        QFETCH(QString, title);
        QFETCH(QString, status);
        CpeInfo cpe = sampleCpe(tipoDoc);
        cpe.demo = flags & 1;
        cpe.pendiente = flags & 2;
        cpe.aceptado = flags & 4;
        if (!withQr)
            cpe.qr.clear();
        const Company company = sampleCompany();
        const Sale sale = sampleSale();
        // An electronic document that brings no code text still gets a code, made from the sale as
        // for a nota de venta.
        const QString qr = withQr ? cpe.qr : ReceiptService::qrData(company, sale);

        const PdfFile roll = build(company, sale, cpe);
        QStringList tail{title, cpe.numero, "TOTAL: S/ 100.00", "Gracias por su compra"};
        // Only the first three words are looked up, since a long notice may be broken over two
        // lines on the narrow roll. For the same reason the closing sentence is searched by its
        // beginning.
        if (!status.isEmpty())
            tail << status.section(u' ', 0, 2);
        tail << "Hash: " + cpe.hash << "Representación impresa de la";
        verifyInOrder(roll, tail);
        // Joins the wrapped lines with single spaces, so the closing sentence and the notices can
        // be compared whole.
        const QString text = roll.text().simplified();
        QVERIFY(text.endsWith("Representación impresa de la " + title + ". Consulte su comprobante en " + sunatUrl));
        QVERIFY(!text.contains(QStringLiteral("NV01-00000012")));
        QVERIFY(!text.contains(QStringLiteral("Documento interno")));
        // Each notice must be present exactly when it is the expected one. With an empty status
        // none of the three may appear.
        for (const QString line : {"PENDIENTE DE ENVÍO A SUNAT", "COMPROBANTE DE PRUEBA - SIN VALOR FISCAL",
                                    "NO ACEPTADO POR SUNAT"})
            QCOMPARE(text.contains(line), line == status);
        QCOMPARE(roll.codes(), QStringList{qr});

        const PdfFile a4 = build(company, sale, cpe, ReceiptPaper::a4Full);
        // The title can wrap in its A4 box too, so its first two words are enough here.
        QStringList a4Lines{title.section(u' ', 0, 1), cpe.numero};
        if (!status.isEmpty())
            a4Lines << status.section(u' ', 0, 2);
        verifyInOrder(a4, a4Lines);
        QCOMPARE(a4.codes(), QStringList{qr});
    }

    // The totals read as a sum, the quantity stands under "CANT", the
    // dashed rules run across the column and a boleta says its amount in
    // words; with prices with or without tax.
    void totalsAddUp_data()
    {
        // Both rows start from 2 x 7.40 = 14.80 less 1.80 = 13.00. With tax included, 13.00 is the
        // total and holds 13.00 / 1.18 = 11.02 of net value and 1.98 of tax. Without it, 13.00 is
        // the net value, 18% adds 2.34 and the total is 15.34.
        QTest::addColumn<bool>("include");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("prices with tax")
            << true
            << QStringList{"P.U. S/ 7.40 2 S/ 14.80", "Subtotal: S/ 14.80", "Descuento: - S/ 1.80",
                           "Op. gravada: S/ 11.02", "IGV (18%): S/ 1.98", "TOTAL: S/ 13.00",
                           "SON: TRECE CON 00/100 SOLES"};
        QTest::newRow("prices without tax")
            << false
            << QStringList{"P.U. S/ 7.40 2 S/ 14.80", "Subtotal: S/ 14.80", "Descuento: - S/ 1.80",
                           "Op. gravada: S/ 13.00", "IGV (18%): S/ 2.34", "TOTAL: S/ 15.34",
                           "SON: QUINCE CON 34/100 SOLES"};
    }

    // The same 1.80 given off the line itself: the line shows its worth and
    // its discount under it, the totals read as the same sum.
    void lineDiscountReadsAsASum()
    {
        Sale sale = sampleSale(1);
        sale.items[0].unitPrice = 7.40;
        sale.items[0].discount = 1.80;
        // The item's total is stored after its discount, 14.80 - 1.80 = 13.00, while the printed
        // line shows the 14.80 before it. The sale's own discount stays unset, so the "Descuento"
        // row among the totals has to come from the item.
        sale.items[0].total = 13.00;
        sale.subtotal = 11.02;
        sale.tax = 1.98;
        sale.total = 13.00;
        const QStringList totals{"Subtotal: S/ 14.80", "Descuento: - S/ 1.80", "Op. gravada: S/ 11.02",
                                 "IGV (18%): S/ 1.98", "TOTAL: S/ 13.00"};
        verifyInOrder(build(sampleCompany(), sale, std::nullopt),
                      QStringList{"P.U. S/ 7.40 2 S/ 14.80", "Descuento del ítem - S/ 1.80"} + totals);
        // A4 has separate columns in the order quantity, price and amount, without a currency
        // symbol, so its item rows read differently from those on the roll.
        verifyInOrder(build(sampleCompany(), sale, sampleCpe(QStringLiteral("01")), ReceiptPaper::a4Full),
                      QStringList{"Arroz Costeno 5kg 2 7.40 14.80", "Descuento del ítem -1.80"} + totals);
    }
    void totalsAddUp()
    {
        QFETCH(bool, include);
        QFETCH(QStringList, rows);
        Sale sale = sampleSale(1);
        sale.items[0].unitPrice = 7.40;
        sale.items[0].total = 14.80;
        sale.discount = 1.80;
        sale.pricesIncludeTax = include;
        // The test supplies net value and tax ready-made; the receipt has to present them so that
        // they add up. The sale's subtotal field is printed as "Op. gravada", not as the
        // "Subtotal" row, which shows 14.80 in both cases.
        sale.subtotal = include ? 11.02 : 13.00;
        sale.tax = include ? 1.98 : 2.34;
        sale.total = include ? 13.00 : 15.34;
        const PdfFile roll = build(sampleCompany(), sale, sampleCpe(QStringLiteral("03")));
        verifyInOrder(roll, QStringList{"DESCRIPCIÓN CANT IMPORTE"} + rows);
        // Every dashed rule spans the printable column (68 mm).
        int rules = 0;
        // A rule comes back from the PDF as one long word of dashes. 68 mm is about 192.8 points,
        // so a rule must be wider than about 183; the 5% left over allows for a whole number of
        // dashes not filling the column exactly.
        for (const auto& word : roll.words()) {
            if (!word.text.startsWith(QStringLiteral("-----")))
                continue;
            ++rules;
            QVERIFY2(word.box.width() > 68 * pointsPerMm * 0.95, qPrintable(QString::number(word.box.width())));
        }
        QCOMPARE(rules, 4);

        // The first expected row is dropped because it has the roll's item format; the totals and
        // the amount in words read the same on both papers.
        const PdfFile a4 = build(sampleCompany(), sale, sampleCpe(QStringLiteral("03")), ReceiptPaper::a4Full);
        verifyInOrder(a4, rows.mid(1));
        // A nota de venta has no amount in words.
        QVERIFY(!build(sampleCompany(), sale, std::nullopt).text().contains(QStringLiteral("SON:")));
    }

    // Amounts are given in cents, so 2148075 means 21,480.75, and the cents are written as a
    // two-digit fraction of 100. Most rows stand for a place where Spanish number words change
    // form.
    void amountInWords_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("words");
        // Less than one whole unit still needs a word for the units, "CERO".
        QTest::newRow("one cent") << qint64(1) << "CERO CON 01/100 SOLES";
        QTest::newRow("one") << qint64(100) << "UNO CON 00/100 SOLES";
        QTest::newRow("thirteen") << qint64(1300) << "TRECE CON 00/100 SOLES";
        QTest::newRow("sixteen") << qint64(1650) << "DIECISÉIS CON 50/100 SOLES";
        QTest::newRow("twenty-one") << qint64(2100) << "VEINTIUNO CON 00/100 SOLES";
        QTest::newRow("ninety-nine") << qint64(9999) << "NOVENTA Y NUEVE CON 99/100 SOLES";
        // Exactly one hundred is "CIEN", but with anything after it within the same group it
        // becomes "CIENTO", as in the next row.
        QTest::newRow("hundred") << qint64(10000) << "CIEN CON 00/100 SOLES";
        QTest::newRow("hundred and one") << qint64(10100) << "CIENTO UNO CON 00/100 SOLES";
        QTest::newRow("seven hundred sixteen") << qint64(71600) << "SETECIENTOS DIECISÉIS CON 00/100 SOLES";
        // One thousand is "MIL" alone, without a word for the one, while one million below does
        // take "UN".
        QTest::newRow("thousand") << qint64(100000) << "MIL CON 00/100 SOLES";
        QTest::newRow("thousand and one") << qint64(100100) << "MIL UNO CON 00/100 SOLES";
        // The number is read in groups of three digits: 21 thousands and 480. Before "MIL" the
        // ending "UNO" is shortened, so 21 is "VEINTIÚN" here but "VEINTIUNO" when it stands at
        // the end.
        QTest::newRow("21,480.75") << qint64(2148075)
                                   << "VEINTIÚN MIL CUATROCIENTOS OCHENTA CON 75/100 SOLES";
        QTest::newRow("31,000") << qint64(3100000) << "TREINTA Y UN MIL CON 00/100 SOLES";
        QTest::newRow("100,000") << qint64(10000000) << "CIEN MIL CON 00/100 SOLES";
        QTest::newRow("one million") << qint64(100000000) << "UN MILLÓN CON 00/100 SOLES";
        // Splits into 2 millions, 501 thousands and 1, so it shows the plural "MILLONES" and both
        // forms of one: "UN" before "MIL" and "UNO" at the end.
        QTest::newRow("2,501,001.10") << qint64(250100110)
                                      << "DOS MILLONES QUINIENTOS UN MIL UNO CON 10/100 SOLES";
    }
    void amountInWords()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, words);
        QCOMPARE(AmountInWords::sonText(Cents::fromCents(cents), QStringLiteral("S/")), "SON: " + words);
        // The symbol selects the currency name. The replacement changes the local words in place,
        // so this comparison has to follow the one in soles.
        QCOMPARE(AmountInWords::sonText(Cents::fromCents(cents), QStringLiteral("US$")),
                 "SON: " + words.replace(QStringLiteral("SOLES"), QStringLiteral("DÓLARES AMERICANOS")));
    }

    // Every kind of receipt reads as Spanish once printed: the lines as
    // pdftotext gives them back, on the roll and on A4.
    void receiptTextsReadAsSpanish()
    {
        Company company = sampleCompany();
        Sale sale = sampleSale();
        // Discount, customer document and price type are set so that their optional rows are
        // printed and checked as well.
        sale.discount = 5;
        sale.customerDoc = QStringLiteral("12345678");
        sale.priceType = QStringLiteral("mayorista");
        CpeInfo pendiente = sampleCpe(QStringLiteral("03"));
        pendiente.aceptado = false;
        pendiente.pendiente = true;
        CpeInfo prueba = sampleCpe(QStringLiteral("01"));
        prueba.demo = true;
        CpeInfo rechazada = sampleCpe(QStringLiteral("07"));
        rechazada.aceptado = false;
        QStringList lines;
        // Six receipts are made on each of the two papers: one without an electronic document,
        // four in different states of one, and a reprint of a voided sale.
        for (const auto paper : {ReceiptPaper::roll80, ReceiptPaper::a4Full}) {
            for (const std::optional<CpeInfo>& cpe : {std::optional<CpeInfo>(), std::optional(sampleCpe("01")),
                                                      std::optional(pendiente), std::optional(prueba),
                                                      std::optional(rechazada)})
                lines << build(company, sale, cpe, paper).lines();
            Sale voided = sale;
            voided.status = QStringLiteral("anulada");
            lines << build(company, voided, std::nullopt, paper, 0, true).lines();
        }
        // An empty or badly extracted text would show no spelling faults either, so one known line
        // with accents must be found first.
        QVERIFY(lines.contains(QStringLiteral("PENDIENTE DE ENVÍO A SUNAT")));
        const QStringList bad = orthographyFaults(lines);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral(" | "))));
    }

    // A reprint says "COPIA"; a voided sale's receipt has "ANULADA" across it.
    void reprintAndVoidMarks_data()
    {
        QTest::addColumn<int>("paper");
        QTest::newRow("roll") << int(ReceiptPaper::roll80);
        QTest::newRow("a4") << int(ReceiptPaper::a4Full);
    }
    void reprintAndVoidMarks()
    {
        QFETCH(int, paper);
        const auto layout = ReceiptPaper::Value(paper);
        Sale sale = sampleSale();
        // A first print of a valid sale carries neither mark, which gives the later checks their
        // meaning.
        const QString first = build(sampleCompany(), sale, std::nullopt, layout).text();
        QVERIFY(!first.contains(QStringLiteral("COPIA")) && !first.contains(QStringLiteral("ANULADA")));
        // The reprint mark comes from the last argument and the void mark from the sale's status,
        // so this copy of a valid sale must show only the first.
        const PdfFile copy = build(sampleCompany(), sale, sampleCpe(QStringLiteral("01")), layout, 0, true);
        verifyInOrder(copy, {"F001-00000045", "COPIA"});
        QVERIFY(!copy.text().contains(QStringLiteral("ANULADA")));
        sale.status = QStringLiteral("anulada");
        const PdfFile voided = build(sampleCompany(), sale, std::nullopt, layout, 0, true);
        verifyInOrder(voided, {"NV01-00000012", "COPIA", "ANULADA"});
        // And across the receipt, in pale red over its middle.
        auto reddish = [this](const PdfFile& pdf) {
            // Counts reddish pixels in the middle half of the page's height. Black, grey and white
            // have equal channels, so no shade of them can have red above 200 and green and blue
            // below 190; only coloured print is counted.
            const QImage page(pdf.renderPng(40, m_dir.filePath(QStringLiteral("page%1").arg(++m_files))));
            int count = 0;
            for (int y = page.height() / 4; y < page.height() * 3 / 4; ++y)
                for (int x = 0; x < page.width(); ++x) {
                    const QColor c = page.pixelColor(x, y);
                    count += c.red() > 200 && c.green() < 190 && c.blue() < 190;
                }
            return count;
        };
        // Checked on a receipt without a logo, so the void mark is the only red expected and a
        // plain copy must give exactly zero.
        QCOMPARE(reddish(copy), 0);
        QVERIFY(reddish(voided) > 200);
    }

    // The roll has a fixed width and a height that follows the content. From one item to two the
    // page must grow by more than 10 points, and for the larger steps, to 10 and 40 items, by more
    // than 20.
    void rollPageIsEightyMillimetresAndGrows()
    {
        const Company company = sampleCompany();
        double previous = 0;
        for (int items : {1, 2, 10, 40}) {
            const QSizeF size = build(company, sampleSale(items), std::nullopt).pageSize();
            QVERIFY2(qAbs(size.width() - 80 * pointsPerMm) < 0.5, qPrintable(QString::number(size.width())));
            QVERIFY2(size.height() > previous + 20 * (items > 2 ? 1 : 0.5), qPrintable(QString::number(size.height())));
            previous = size.height();
        }
    }

    // The right margin is what the roll leaves over: 80 - 4 - 68 = 8 mm by default and 80 - 12.5 -
    // 50 = 17.5 mm for the narrow column. Where left margin and width exceed 80 mm, as with 4 + 80
    // or 20 + 68, the column ends at the paper's edge and the margin is 0.
    void rollColumnPlacement_data()
    {
        QTest::addColumn<QString>("width"); // "" keeps the default
        QTest::addColumn<QString>("left");
        QTest::addColumn<double>("leftMm");
        QTest::addColumn<double>("rightMm");
        QTest::newRow("defaults") << "" << "" << 4.0 << 8.0;
        QTest::newRow("width 90 used as 80") << "90" << "" << 4.0 << 0.0;
        QTest::newRow("narrow column moved right") << "50" << "12.5" << 12.5 << 17.5;
        QTest::newRow("offset clamped to 20") << "68" << "30" << 20.0 << 0.0;
    }

    void rollColumnPlacement()
    {
        QFETCH(QString, width);
        QFETCH(QString, left);
        QFETCH(double, leftMm);
        QFETCH(double, rightMm);
        if (!width.isEmpty())
            setPref(QStringLiteral("ticket_width_mm"), width);
        if (!left.isEmpty())
            setPref(QStringLiteral("ticket_left_mm"), left);
        const PdfFile pdf = build(sampleCompany(), sampleSale(), std::nullopt);
        // Labels start at the column's left edge, values end at its right edge.
        const auto label = pdf.word(QStringLiteral("Fecha:"));
        const auto value = pdf.word(QStringLiteral("14:07"));
        // Both words must have been found before their boxes are measured. They stand on the same
        // row, the label at its left end and the time as the last word of the value.
        QVERIFY(!label.text.isEmpty() && !value.text.isEmpty());
        // Half a point is less than 0.2 mm, enough for rounding but not for a column placed
        // wrongly.
        QVERIFY2(qAbs(label.box.left() - leftMm * pointsPerMm) < 0.5, qPrintable(QString::number(label.box.left())));
        QVERIFY2(qAbs(80 * pointsPerMm - value.box.right() - rightMm * pointsPerMm) < 0.5,
                 qPrintable(QString::number(value.box.right())));
    }

    // Tops and bottoms are in points from the top of the sheet, with a margin of 28. Half the
    // sheet is 420.94 points: the upper receipt ends at 418.94, just above the middle, and the
    // lower one starts at 448.94, a margin below it.
    void a4Placements_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("slot");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        const double a4 = 297 * pointsPerMm;
        QTest::newRow("full sheet") << int(ReceiptPaper::a4Full) << 0 << 28.0 << a4 - 28;
        QTest::newRow("upper half") << int(ReceiptPaper::a4Half) << 0 << 28.0 << 28 + 390.94488188976374;
        QTest::newRow("shared, upper slot") << int(ReceiptPaper::a4Two) << 0 << 28.0 << 28 + 390.94488188976374;
        QTest::newRow("shared, lower slot") << int(ReceiptPaper::a4Two) << 1 << 28 + 420.94488188976374 << a4 - 28;
        // On a shared sheet only slot 0 was the upper half in these rows; a stored number such as
        // 5 is laid out like slot 1 and not refused.
        QTest::newRow("shared, any other slot") << int(ReceiptPaper::a4Two) << 5 << 28 + 420.94488188976374 << a4 - 28;
        QTest::newRow("half ignores the slot") << int(ReceiptPaper::a4Half) << 1 << 28.0 << 28 + 390.94488188976374;
    }

    void a4Placements()
    {
        QFETCH(int, paper);
        QFETCH(int, slot);
        QFETCH(double, top);
        QFETCH(double, bottom);
        // Optional fields are filled to make the receipt fuller, which makes the check against the
        // edges of its box stricter.
        Company company = sampleCompany();
        Sale sale = sampleSale();
        sale.priceType = QStringLiteral("mayorista");
        sale.customerDoc = QStringLiteral("12345678");
        sale.discount = 5;
        const PdfFile pdf = build(company, sale, sampleCpe(QStringLiteral("03")), ReceiptPaper::Value(paper), slot);
        const QSizeF size = pdf.pageSize();
        QVERIFY(qAbs(size.width() - 595.28) < 1 && qAbs(size.height() - 841.89) < 1);

        const QString text = pdf.text();
        for (const QString needle : {"BODEGA SOL", "RUC: 20123456789", "Sucursal: Principal", "B001-00000077",
                                      "VENTA AL POR MAYOR", "Fecha: 05/03/2026 14:07", "Doc: 12345678",
                                      "Atendido por: Ana Vendedora", "P.UNIT", "Op. gravada:", "- S/ 5.00",
                                      "TOTAL:", "Gracias por su compra"})
            QVERIFY2(text.contains(needle), qPrintable(needle));
        // Item prices without currency, totals with it.
        verifyInOrder(pdf, {"Arroz Costeno 5kg 2 10.00 20.00", "Aceite Primor 1L 1.5 10.00 15.00"});
        // A4 leaves out the legal name, even though it differs from the trade name here, and the
        // closing notes that the roll prints.
        for (const QString absent : {"Inversiones Sol", "Documento interno", "Representación impresa"})
            QVERIFY2(!text.contains(absent), qPrintable(absent));

        // Everything lies inside the receipt's box.
        const auto words = pdf.words();
        QVERIFY(!words.empty());
        for (const auto& word : words)
            QVERIFY2(word.box.top() >= top - 0.5 && word.box.bottom() <= bottom + 0.5,
                     qPrintable(QStringLiteral("%1 at %2").arg(word.text).arg(word.box.top())));
        // Lying inside the box does not prove that the box is used: a receipt in the middle of it
        // would pass too. The heading must therefore begin within 20 points of the top, and the
        // footer below must end within 30 of the bottom.
        QVERIFY(pdf.word(QStringLiteral("BODEGA")).box.top() < top + 20);
        // The QR code and the footer sit at the bottom of the left column.
        QVERIFY(pdf.word(QStringLiteral("Gracias")).box.bottom() > bottom - 30);
        QCOMPARE(pdf.codes(), QStringList{sampleCpe(QStringLiteral("03")).qr});
    }

    void a4ItemRowsShrinkToFitButNeverGrow()
    {
        const Company company = sampleCompany();
        // Few rows: items are written at the body size, like the totals.
        const PdfFile few = build(company, sampleSale(2), std::nullopt, ReceiptPaper::a4Half);
        // A word from the totals gives the body height to compare with, so the test does not
        // depend on a particular font size.
        const double body = few.word(QStringLiteral("gravada:")).box.height();
        QVERIFY(body > 0);
        QVERIFY(qAbs(few.word(QStringLiteral("Costeno")).box.height() - body) < 0.1);

        // Many rows: scaled down as a whole to end above the totals, inside the box.
        const PdfFile many = build(company, sampleSale(80), std::nullopt, ReceiptPaper::a4Half);
        // The number in "Producto 80" is a word of its own and marks the last item row. If that
        // row ends above the totals, so do the rows before it.
        const auto last = many.word(QStringLiteral("80"));
        const auto totals = many.word(QStringLiteral("gravada:"));
        QVERIFY(!last.text.isEmpty());
        QVERIFY(last.box.height() < body * 0.7);
        QVERIFY(last.box.bottom() < totals.box.top());
        // This is the bottom edge of the upper half, as in a4Placements. Together with the single
        // page checked below, it shows that the rows were shrunk and did not spill over.
        QVERIFY(totals.box.bottom() < 28 + 390.95);
        QVERIFY(many.text().contains(QStringLiteral("Producto 80")));
        QCOMPARE(many.pageCount(), 1);
    }

    // One image is expected on either paper when the logo can be read. The code on the receipt
    // does not count as an image, or the number would be higher.
    void logo()
    {
        Company company = sampleCompany();
        company.logo = pngBase64(120, 60);
        QCOMPARE(build(company, sampleSale(), std::nullopt).imageCount(), 1);
        QCOMPARE(build(company, sampleSale(), std::nullopt, ReceiptPaper::a4Full).imageCount(), 1);

        // A logo that cannot be turned into an image is left out and the rest is still printed.
        // The last case keeps 20 base64 characters, which are 15 bytes: the PNG signature is
        // there, but the picture is not.
        for (const QString& broken : {QStringLiteral("no es base64 !!"), QStringLiteral("aGVsbG8="),
                                      pngBase64(10, 10).left(20)}) {
            company.logo = broken;
            const PdfFile pdf = build(company, sampleSale(), std::nullopt);
            QCOMPARE(pdf.imageCount(), 0);
            QVERIFY(pdf.text().contains(QStringLiteral("BODEGA SOL")));
        }
    }

    void sharedSheetAlternatesAfterEachPrint()
    {
        runTask(ReceiptPaper::save(testDatabase(), ReceiptPaper::a4Two));
        Company company = sampleCompany();
        // With no printer of this name to be found, the job goes through the dialog, where the
        // queued answers wait.
        company.printerName = QStringLiteral("  Impresora que no existe  ");
        const QStringList printed{nextPath(), nextPath(), nextPath()};
        // Answers are used up in the order in which they were queued, one for each print, so file
        // i belongs to print i.
        for (const QString& path : printed)
            Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(path));
        for (int i = 0; i < 3; ++i)
            runTask(ReceiptService::printTicket(testDatabase(), company, sampleSale(), std::nullopt));
        QCOMPARE(Printing::answeredDialogs(), 3);

        const double middle = 297 * pointsPerMm / 2;
        // The slot starts at 0 because init removed it. The prints land in the upper, lower and
        // upper half while the slot goes 0, 1, 0, 1, so the next receipt after these three would
        // go to the lower half.
        const QList<bool> upper{true, false, true};
        for (int i = 0; i < 3; ++i) {
            const PdfFile pdf(printed[i]);
            const QSizeF size = pdf.pageSize();
            QVERIFY(qAbs(size.width() - 595.28) < 1 && qAbs(size.height() - 841.89) < 1);
            QCOMPARE(pdf.word(QStringLiteral("BODEGA")).box.top() < middle, upper[i]);
        }
        QCOMPARE(runTask(ReceiptPaper::slot(testDatabase())), 1);
    }

    // Only a finished print uses up half a sheet. The first print moves the slot from 0 to 1, the
    // cancelled one leaves it there without throwing, and the third therefore fills the lower half
    // and sets it back to 0.
    void cancelledDialogKeepsTheSlot()
    {
        runTask(ReceiptPaper::save(testDatabase(), ReceiptPaper::a4Two));
        const QString first = nextPath();
        const QString third = nextPath();
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(first));
        Printing::setNextDialogAnswer(Printing::DialogAnswer::cancel());
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(third));
        const double middle = 297 * pointsPerMm / 2;

        runTask(ReceiptService::printTicket(testDatabase(), sampleCompany(), sampleSale(), std::nullopt));
        QVERIFY(PdfFile(first).word(QStringLiteral("BODEGA")).box.top() < middle);
        runTask(ReceiptService::printTicket(testDatabase(), sampleCompany(), sampleSale(), std::nullopt));
        QCOMPARE(runTask(ReceiptPaper::slot(testDatabase())), 1);
        runTask(ReceiptService::printTicket(testDatabase(), sampleCompany(), sampleSale(), std::nullopt));
        QVERIFY(PdfFile(third).word(QStringLiteral("BODEGA")).box.top() > middle);
        QCOMPARE(runTask(ReceiptPaper::slot(testDatabase())), 0);
        // Nothing left in the queue confirms that the cancelled print really asked for an answer
        // and did not simply return early.
        QCOMPARE(Printing::pendingDialogAnswers(), 0);
    }

    void otherLayoutsNeverTouchTheSlot()
    {
        // Starts from the lower slot, the value that would show: a layout that used it would move
        // the heading down, and one that advanced it would change the stored 1.
        setPref(QStringLiteral("a4_slot"), QStringLiteral("1"));
        for (auto paper : {ReceiptPaper::roll80, ReceiptPaper::a4Full, ReceiptPaper::a4Half}) {
            runTask(ReceiptPaper::save(testDatabase(), paper));
            const QString path = nextPath();
            Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(path));
            runTask(ReceiptService::printTicket(testDatabase(), sampleCompany(), sampleSale(), std::nullopt));
            const PdfFile pdf(path);
            // Printed through the dialog on the job's paper: the roll is 80 mm wide.
            QCOMPARE(qAbs(pdf.pageSize().width() - 80 * pointsPerMm) < 1, paper == ReceiptPaper::roll80);
            QVERIFY(pdf.word(QStringLiteral("BODEGA")).box.top() < 297 * pointsPerMm / 2);
            QCOMPARE(runTask(ReceiptPaper::slot(testDatabase())), 1);
        }
    }

    // The queue of answers was emptied by init, so the print has nowhere to go. It must end in an
    // exception that runTask passes on, not in a silent return that looks like a cancelled dialog.
    void printingWithoutAnyDialogFails()
    {
        // No interface registered the system dialog and no answer is given.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(ReceiptService::printTicket(testDatabase(), sampleCompany(), sampleSale(), std::nullopt)));
    }
};

// Supplies main with the application object that Qt's printing and drawing need. The include after
// it is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestReceipt)
#include "test_receipt.moc"
