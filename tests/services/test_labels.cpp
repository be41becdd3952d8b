/*
 * Checks the label service in two ways: its arithmetic (barcode widths, grid sizes, fonts, copy
 * counts) is compared with worked values, and its PDF documents are read back. A document's bytes
 * go into a PdfFile, which writes them to a temporary folder and lets external tools report the
 * page sizes, the text and the barcodes that scan. Tests that print queue a dialog answer in
 * Printing first, then read the printed file back in the same way. Those answers are shared state,
 * so such tests clear them before they start. Tests that need stored products open an OpenDatabase
 * and seed it before they build a repository.
 */
#include "services/labels/label_service.h"

#include "data/app_database.h"
#include "support/products_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs a tool and returns its standard output.
QString run(const QString& program, const QStringList& args)
{
    // A tool that cannot start and one that runs past 60 seconds both give an empty string, which
    // the callers turn into no pages, no codes or no text. Standard error and the exit code do not
    // reach the result.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Keeps a document on disk for as long as the object lives. The folder, with the PDF and the page
// images rendered beside it, goes away with the object, so path must not be used after that.
struct PdfFile {
    // Must stay declared before path: members are initialised in declaration order, and path is
    // built from this folder.
    QTemporaryDir dir;
    QString path;
    explicit PdfFile(const QByteArray& bytes) : path(dir.filePath(QStringLiteral("labels.pdf")))
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // Closing flushes the buffered bytes, so the tools, which run as separate processes, find
        // the whole document.
        f.close();
        // KALMORA_KEEP_LABELS=<folder> keeps every document for a look.
        const QString keep = qEnvironmentVariable("KALMORA_KEEP_LABELS");
        // The copy is named after the test function and the data row, such as
        // "bulkSheetsOfEverySize-14.pdf"; a test without rows has nothing after the hyphen.
        // QFile::copy does not overwrite, so a copy kept from an earlier run stays as it was.
        if (!keep.isEmpty())
            QFile::copy(path, QStringLiteral("%1/%2.pdf").arg(keep, QString::fromLatin1(QTest::currentTestFunction()) +
                                                                        QLatin1Char('-') +
                                                                        QString::fromLatin1(QTest::currentDataTag())));
    }

    // Page sizes in points as pdfinfo reports them.
    QList<QSizeF> pageSizes() const
    {
        // With a page range pdfinfo prints one numbered size line per page; without it there would
        // be a single unnumbered line, which the pattern below does not match. 9999 only has to
        // lie beyond the last page.
        const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("9999"), path});
        QList<QSizeF> sizes;
        // For "Page    2 size: 113 x 71 pts" this captures 113 and 71. The result keeps the order
        // of the pages, so its size also serves as the page count.
        static const QRegularExpression re(QStringLiteral(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"));
        for (auto it = re.globalMatch(info); it.hasNext();) {
            const auto m = it.next();
            sizes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        return sizes;
    }

    // Every barcode zbarimg decodes from the rendered page.
    QStringList decoded(int page) const
    {
        // The page number is part of the name, so images of different pages lie side by side in
        // the folder.
        const QString prefix = dir.filePath(QStringLiteral("page%1").arg(page));
        // The first and last page are the same, so one page is rendered. With -singlefile the
        // image is called exactly prefix.png, without a page suffix, and that is the name zbarimg
        // opens next.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("400"), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page), path,
                                         prefix});
        // --raw leaves out the symbology name before each code. Every symbology is switched off
        // and then Code 128 alone is switched on, in that order, so a barcode of another type is
        // not reported.
        const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                            QStringLiteral("-Sdisable"),
                                                            QStringLiteral("-Scode128.enable"), prefix + ".png"});
        QStringList codes = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Sorting makes the result independent of the order in which the scanner finds the codes
        // on the page.
        codes.sort();
        return codes;
    }

    // The barcodes decoded from one area of a page, given in millimetres
    // from the paper's corner.
    QStringList decodedAt(int page, const QRectF& mm) const
    {
        // The same resolution drives the rendering and the millimetre conversion; if the two
        // differed, the crop would land on another part of the page.
        const int dpi = 400;
        // An inch is 25.4 mm and 400 pixels here, so a 40 mm wide cell becomes 629.9, rounded to
        // 630 pixels.
        const auto px = [dpi](double v) { return QString::number(qRound(v * dpi / 25.4)); };
        const QString prefix = dir.filePath(QStringLiteral("area"));
        // The crop (-x, -y, -W, -H) is counted in pixels of the rendered page. Since nothing
        // outside it is drawn, a code that decodes here lies inside the area, which is how the
        // tests prove a label's position.
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-x"), px(mm.x()), QStringLiteral("-y"), px(mm.y()),
             QStringLiteral("-W"), px(mm.width()), QStringLiteral("-H"), px(mm.height()), path, prefix});
        const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                            QStringLiteral("-Sdisable"),
                                                            QStringLiteral("-Scode128.enable"), prefix + ".png"});
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The final "-" sends the text to standard output, where run() picks it up; -layout keeps
    // pieces that stand side by side on one line.
    QString text() const { return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}); }
};

// The tests convert with the service's own factor; the A4 checks use literal point sizes instead.
constexpr double pt = LabelService::pointsPerMm;

} // namespace

// Needed so that a LabelSize can travel through the data table of singleLabelPages. The macro has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(LabelSize)

class TestLabels : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls a _data function first and then runs the test of the same name once per row.
    // The expected widths follow (symbols x 11 + 35) modules x dots x 25.4 / 203, where 203 is the
    // number of dots per inch. When the result passes the maximum, fewer dots are used.
    void barcodeWidth_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("dots");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("width");
        // 13 symbols: 44.5 mm at 2 dots is too wide for a 40 mm label.
        QTest::newRow("13 digits, small") << "7750243000123" << 2 << 35.0 << (13 * 11 + 35) * 25.4 / 203;
        // 12 digits pair up into 6 symbols: 25.3 mm at 2 dots.
        QTest::newRow("12 digits, small") << "775024300012" << 2 << 35.0 << (6 * 11 + 35) * 2 * 25.4 / 203;
        // 14 digits pair up into 7 symbols: 112 modules at 3 dots are 42.0 mm, under the 55 mm
        // limit, so the wanted dots are kept.
        QTest::newRow("internal, medium at 3 dots") << "99123456789012" << 3 << 55.0 << (7 * 11 + 35) * 3 * 25.4 / 203;
        // 40 letters need 475 modules, 59.4 mm even at 1 dot, so the maximum itself is returned.
        QTest::newRow("too long for 1 dot") << QString(40, QLatin1Char('A')) << 2 << 35.0 << 35.0;
        // Six characters count as 6 symbols, so the width equals that of the 12 digits above.
        QTest::newRow("letters count one each") << "ABC-12" << 2 << 35.0 << (6 * 11 + 35) * 2 * 25.4 / 203;
    }
    void barcodeWidth()
    {
        QFETCH(QString, code);
        QFETCH(int, dots);
        QFETCH(double, maximum);
        QFETCH(double, width);
        QCOMPARE(LabelService::_barcodeWidthMm(code, dots, maximum), width);
    }

    void internalCodes()
    {
        // An internal code has 14 characters and starts with 99. The counterexamples break one
        // rule at a time, then both, and an empty string is no internal code either.
        QVERIFY(LabelService::_isInternal(QStringLiteral("99000000000001")));
        QVERIFY(!LabelService::_isInternal(QStringLiteral("9900000000001")));   // 13 characters
        QVERIFY(!LabelService::_isInternal(QStringLiteral("98000000000001")));
        QVERIFY(!LabelService::_isInternal(QStringLiteral("7750243000123")));
        QVERIFY(!LabelService::_isInternal(QString()));

        // The set drops duplicates, so its final size of 200 proves that no code came twice.
        QSet<QString> seen;
        static const QRegularExpression shape(QStringLiteral("^99\\d{12}$"));
        for (int i = 0; i < 200; ++i) {
            const QString code = LabelService::randomInternalCode();
            QVERIFY2(shape.match(code).hasMatch(), qPrintable(code));
            QVERIFY(LabelService::_isInternal(code));
            seen.insert(code);
        }
        QCOMPARE(seen.size(), 200);
    }

    void generateInternalCodeAvoidsActiveProducts()
    {
        // The database has to be open before seeding, and db stays in scope because the repository
        // works on testDatabase() until the end of the test.
        OpenDatabase db;
        ProductsFixture::seedCompany();
        ProductRepo repo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1"));
        const QString code = runTask(LabelService::generateInternalCode(repo));
        QVERIFY(LabelService::_isInternal(code));
        QVERIFY(!runTask(repo.byBarcode(code)).has_value());
        // With a limit of 0 the search gives up at once and returns an empty optional, not a code
        // that was never checked.
        QCOMPARE(runTask(LabelService::tryGenerateInternalCode(repo, 0)), std::optional<QString>());
    }

    void singleLabelPages_data()
    {
        QTest::addColumn<LabelSize>("size");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<QSizeF>("pageMm");
        // Sizes are width by height after turning, so a rotated row swaps the two numbers of its
        // label.
        QTest::newRow("small") << LabelSize::small << false << QSizeF(40, 25);
        QTest::newRow("small rotated") << LabelSize::small << true << QSizeF(25, 40);
        QTest::newRow("medium") << LabelSize::medium << false << QSizeF(60, 40);
        QTest::newRow("large rotated") << LabelSize::large << true << QSizeF(50, 80);
    }
    // One page per copy, exactly the label's size (turned when rotating),
    // and every page's barcode scans.
    void singleLabelPages()
    {
        QFETCH(LabelSize, size);
        QFETCH(bool, rotate);
        QFETCH(QSizeF, pageMm);
        const QString code = QStringLiteral("7750243000123");
        // Three copies give three pages. The first and the last are scanned, which covers both
        // ends of the run.
        PdfFile pdf(LabelService::labelsPdf(code, 3, QStringLiteral("Gaseosa Inca Kola 500 ml"), std::nullopt,
                                            rotate, true, true, size));
        const QList<QSizeF> sizes = pdf.pageSizes();
        QCOMPARE(sizes.size(), 3);
        // The PDF writer keeps the page box in whole points.
        for (const QSizeF& s : sizes) {
            // Half a point is the largest error that rounding to whole points can cause: 40 mm are
            // 113.4 pt and are stored as 113.
            QVERIFY2(qAbs(s.width() - pageMm.width() * pt) <= 0.5, qPrintable(QString::number(s.width())));
            QVERIFY2(qAbs(s.height() - pageMm.height() * pt) <= 0.5, qPrintable(QString::number(s.height())));
        }
        QCOMPARE(pdf.decoded(1), QStringList{code});
        QCOMPARE(pdf.decoded(3), QStringList{code});
        const QString text = pdf.text();
        QVERIFY2(text.contains(QStringLiteral("Gaseosa")), qPrintable(text));
        QVERIFY(text.contains(code));
    }

    void singleLabelOptions()
    {
        const QString code = QStringLiteral("99123456789012");
        // The two flags that are true in singleLabelPages are false here, which removes the name
        // and the readable digits from the text. The barcode still has to scan, as it is drawn in
        // either case.
        PdfFile bare(LabelService::labelsPdf(code, 1, QStringLiteral("Arroz Costeno 1 kg"), 20.0, false, false,
                                             false, LabelSize::large));
        QVERIFY(!bare.text().contains(QStringLiteral("Arroz")));
        QVERIFY(!bare.text().contains(code));
        QCOMPARE(bare.decoded(1), QStringList{code});
    }

    // The sample sheet: A4 pages with labels flowing on, 4 x 10 per page.
    void sampleSheet()
    {
        const QString code = QStringLiteral("775024300012");
        // 41 copies are one more than the 40 cells of a page, so a second page must appear with a
        // single label on it.
        PdfFile pdf(LabelService::labelsPdf(code, 41, QStringLiteral("Leche"), std::nullopt, false, true, true,
                                            LabelSize::sample));
        const QList<QSizeF> sizes = pdf.pageSizes();
        QCOMPARE(sizes.size(), 2);
        // A4 is 210 x 297 mm, which is 595.276 x 841.89 points.
        QVERIFY(qAbs(sizes[0].width() - 595.276) < 0.5 && qAbs(sizes[0].height() - 841.89) < 0.5);
        // 4 columns of 40 mm and 10 rows of 25 mm inside the 20 mm margins.
        for (int k : {0, 3, 5, 36, 39})
            QCOMPARE(pdf.decodedAt(1, QRectF(20 + (k % 4) * 40, 20 + (k / 4) * 25, 40, 25)), QStringList{code});
        // The 41st label starts again in the first cell of page two, and the cell to its right is
        // empty.
        QCOMPARE(pdf.decodedAt(2, QRectF(20, 20, 40, 25)), QStringList{code});
        QCOMPARE(pdf.decodedAt(2, QRectF(60, 20, 40, 25)), QStringList());
        const QPageLayout layout = LabelService::labelPageLayout(LabelSize::sample, true);
        QCOMPARE(layout.margins(QPageLayout::Millimeter), QMarginsF(20, 20, 20, 20));
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
    }

    void bulkGrid_data()
    {
        QTest::addColumn<int>("perSheet");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("cellHeight");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("barcodeHeight");
        QTest::addColumn<double>("priceFont");
        // There are two columns, so 20 labels make 10 rows, and 285 mm (A4 height less two 6 mm
        // margins) / 10 gives 28.5 mm. That row is the base with scale 1, barcode height 11 mm and
        // price font 17 pt.
        QTest::newRow("20") << 20 << 10 << 28.5 << 1.0 << 11.0 << 17.0;
        // 285 / 7 = 40.71 mm, and 40.71 / 28.5 = 1.43. The barcode height and the price font grow
        // by the same factor: 11 x 1.43 and 17 x 1.43, before rounding.
        QTest::newRow("14") << 14 << 7 << 40.71 << 1.43 << 15.71 << 24.29;
        QTest::newRow("12") << 12 << 6 << 47.5 << 1.67 << 18.33 << 28.33;
        // 71.25 / 28.5 would be 2.5, but the scale stops at 1.7, so the barcode is 18.7 mm high
        // and the price 28.9 pt.
        QTest::newRow("8") << 8 << 4 << 71.25 << 1.7 << 18.7 << 28.9;
    }
    void bulkGrid()
    {
        QFETCH(int, perSheet);
        QFETCH(int, rows);
        QFETCH(double, cellHeight);
        QFETCH(double, scale);
        QFETCH(double, barcodeHeight);
        QFETCH(double, priceFont);
        const BulkGrid g = LabelService::bulkGrid(perSheet);
        QCOMPARE(g.rows, rows);
        // Half of the 198 mm left between the side margins, whatever the number of rows.
        QCOMPARE(g.cellWidthMm, 99.0);
        // The table holds two decimals, so both sides are compared in whole hundredths; 285 / 7
        // has no exact decimal form.
        QCOMPARE(qRound(g.cellHeightMm * 100), qRound(cellHeight * 100));
        QCOMPARE(qRound(g.scale * 100), qRound(scale * 100));
        QCOMPARE(qRound(g.barcodeHeightMm * 100), qRound(barcodeHeight * 100));
        QCOMPARE(qRound(g.priceFontPt * 100), qRound(priceFont * 100));
    }

    void bulkCellMeasures()
    {
        // 4 dots per module; at least 30 mm, at most 0.62 x 99 = 61.38 mm.
        QCOMPARE(LabelService::_cellBarcodeWidthMm(QStringLiteral("12"), 99), 30.0);
        // Here 44 is 11 modules x 4 dots and 140 is 35 x 4. Seven symbols give 56.1 mm, between
        // the two limits, so the width is used as computed.
        QCOMPARE(LabelService::_cellBarcodeWidthMm(QStringLiteral("99123456789012"), 99), (7 * 44 + 140) * 25.4 / 203);
        // 13 digits: (13 + 3) / 2 = 8 symbols, 61.6 mm, more than 0.62 x 99.
        QCOMPARE(LabelService::_cellBarcodeWidthMm(QStringLiteral("7750243000123"), 99), 0.62 * 99);
        // An odd count in range: (11 + 3) / 2 = 7 symbols, the same width as 14 digits.
        // _barcodeWidthMm counts differently, with one symbol per digit for 13 digits.
        QCOMPARE(LabelService::_cellBarcodeWidthMm(QStringLiteral("77502430001"), 99), (7 * 44 + 140) * 25.4 / 203);
        QCOMPARE(LabelService::_cellBarcodeWidthMm(QString(30, QLatin1Char('X')), 99), 0.62 * 99);

        // 0.8 x 99 mm = 224.5 pt: 26 characters of 8.4 pt at 14 pt per line.
        QCOMPARE(LabelService::_estimatedLines(QStringLiteral("Arroz"), 14, 79.2), 1);
        // Each word fills a line of 26 exactly, so the space between them is where the text
        // breaks.
        QCOMPARE(LabelService::_estimatedLines(QString(26, 'a') + ' ' + QString(26, 'b'), 14, 79.2), 2);
        QCOMPARE(LabelService::_estimatedLines(QString(30, 'a'), 14, 79.2), 1); // a long word keeps its line
        QCOMPARE(LabelService::_cellNameFont(QStringLiteral("Arroz Costeno"), 14, 99), 14.0);
        const QString longName = QStringLiteral("Detergente en polvo Bolivar floral aroma intenso bolsa grande de 4 kg");
        const double reduced = LabelService::_cellNameFont(longName, 14, 99);
        // The name has 69 characters, more than two lines of 26 can hold, so the font has to
        // shrink.
        QVERIFY(reduced < 14);
        QVERIFY(LabelService::_estimatedLines(longName, reduced, 79.2) <= 2);
        // Half a point more would already need a third line, so the font is reduced no further
        // than two lines require.
        QVERIFY(LabelService::_estimatedLines(longName, reduced + 0.5, 79.2) > 2);
        QStringList words;
        for (int i = 0; i < 60; ++i)
            words << QStringLiteral("palabra");
        // 60 words stay far beyond two lines at every allowed size. The font then stops at 6.5 pt,
        // and this lower limit wins over the two-line rule.
        QCOMPARE(LabelService::_cellNameFont(words.join(' '), 14, 99), 6.5);
    }

    void copies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("copies");
        // The result stays between 1 and the given maximum: 500 becomes 50. Text that is not a
        // whole number, such as "2.5" or an empty field, counts as 1, and spaces around a number
        // are ignored.
        QTest::newRow("500 bulk") << "500" << 50 << 50;
        QTest::newRow("0") << "0" << 50 << 1;
        QTest::newRow("negative") << "-3" << 200 << 1;
        QTest::newRow("empty") << "" << 200 << 1;
        QTest::newRow("letters") << "abc" << 200 << 1;
        QTest::newRow("decimal") << "2.5" << 200 << 1;
        QTest::newRow("250 single") << "250" << 200 << 200;
        QTest::newRow("7") << " 7 " << 200 << 7;
    }
    void copies()
    {
        QFETCH(QString, text);
        QFETCH(int, maximum);
        QFETCH(int, copies);
        QCOMPARE(LabelService::copiesFromText(text, maximum), copies);
    }

    // Three products, five copies each, eight per sheet: 15 labels on two A4
    // sheets (6 mm margins), the last cell blank; every barcode scans.
    void bulkSheets()
    {
        // One code of each kind: 13 digits, an internal code and one with letters, which need
        // different numbers of symbols.
        const QStringList codes{QStringLiteral("7750243000123"), QStringLiteral("99000000004217"),
                                QStringLiteral("ABC-778")};
        QList<BulkLabel> sequence;
        for (int i = 0; i < 3; ++i) {
            Product p;
            p.name = QStringList{"Gaseosa Inca Kola 500 ml", "Pan de molde", "Aceite Primor 1 L"}[i];
            // The prices are 3.50, 4.50 and 5.50, so each product can be told apart in the text.
            p.salePrice = 3.5 + i;
            for (int c = 0; c < 5; ++c)
                sequence << BulkLabel{p, codes[i]};
        }
        BulkOptions options;
        options.perSheet = 8;
        PdfFile pdf(LabelService::bulkPdf(sequence, options));
        const QList<QSizeF> sizes = pdf.pageSizes();
        QCOMPARE(sizes.size(), 2);
        QVERIFY(qAbs(sizes[1].width() - 595.276) < 0.5 && qAbs(sizes[1].height() - 841.89) < 0.5);

        // Cells of 99 x 71.25 mm from the 6 mm margin, row by row, left then
        // right; the last cell of the second sheet stays blank.
        for (int i = 0; i < 16; ++i) {
            // Label i = 9 is on page 2 with k = 1, so its cell starts at x = 105, y = 6 mm, and it
            // carries codes[9 / 5], the second product. i = 15 has no label and must decode to
            // nothing.
            const int k = i % 8;
            const QRectF cell(6 + (k % 2) * 99, 6 + (k / 2) * 71.25, 99, 71.25);
            const QStringList expected = i < 15 ? QStringList{codes[i / 5]} : QStringList();
            QCOMPARE(pdf.decodedAt(1 + i / 8, cell), expected);
        }
        const QString text = pdf.text();
        QVERIFY2(text.contains(QStringLiteral("S/ 3.50")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Pan de molde")));
        // One price for each of the five copies of the third product, so no label lost its text or
        // was drawn twice.
        QCOMPARE(text.count(QStringLiteral("S/ 5.50")), 5);
    }

    void bulkSheetsOfEverySize_data()
    {
        QTest::addColumn<int>("perSheet");
        QTest::newRow("20") << 20;
        QTest::newRow("14") << 14;
        QTest::newRow("12") << 12;
    }
    void bulkSheetsOfEverySize()
    {
        QFETCH(int, perSheet);
        QList<BulkLabel> sequence;
        Product p;
        // A long name, a large name font and a four-digit price crowd the cell, so the barcode has
        // to scan under tight conditions.
        p.name = QStringLiteral("Galletas Soda Field paquete familiar de seis unidades con sabor original");
        p.salePrice = 1234.5;
        // Each label has its own code, 99 followed by its index padded to 12 digits (index 13
        // gives 99000000000013), so a label in the wrong cell is noticed. The count fills the
        // sheet exactly and must not start a second page.
        for (int i = 0; i < perSheet; ++i)
            sequence << BulkLabel{p, QStringLiteral("99%1").arg(i, 12, 10, QLatin1Char('0'))};
        BulkOptions options;
        options.perSheet = perSheet;
        options.nameFontPt = 18;
        PdfFile pdf(LabelService::bulkPdf(sequence, options));
        QCOMPARE(pdf.pageSizes().size(), 1);
        const BulkGrid grid = LabelService::bulkGrid(perSheet);
        for (int k : {0, 1, perSheet - 1}) {
            // The height comes from bulkGrid, unrounded: by the last of 7 rows a rounded value
            // would have added its error six times.
            const QRectF cell(6 + (k % 2) * 99, 6 + (k / 2) * grid.cellHeightMm, 99, grid.cellHeightMm);
            QCOMPARE(pdf.decodedAt(1, cell), QStringList{sequence[k].code});
        }
        QVERIFY(pdf.text().contains(QStringLiteral("S/ 1234.50")));
    }

    // Through the print dialog: the job name and the label pages.
    void printLabelsThroughDialog()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("printed.pdf"));
        // Clearing comes first because answers and their count outlive a single test; the total of
        // 2 checked at the end depends on it.
        Printing::clearDialogAnswers();
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(out));
        QVERIFY(runTask(LabelService::printLabels(QStringLiteral("99123456789012"), 2, QStringLiteral("Queso"),
                                                  std::nullopt, true, true, true, LabelSize::medium)));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        PdfFile pdf(file.readAll());
        QCOMPARE(pdf.pageSizes().size(), 2);
        // A medium label is 60 x 40 mm; rotated, the page is 40 mm wide.
        QVERIFY(qAbs(pdf.pageSizes()[0].width() - 40 * pt) <= 0.5);
        QCOMPARE(pdf.decoded(2), QStringList{QStringLiteral("99123456789012")});
        // The job name ends up in the document information, which pdfinfo prints.
        QVERIFY(run(QStringLiteral("pdfinfo"), {pdf.path}).contains(QStringLiteral("Etiqueta 99123456789012")));

        Printing::setNextDialogAnswer(Printing::DialogAnswer::cancel());
        // Cancelling is reported as false, and the dialog still counts as answered.
        QVERIFY(!runTask(LabelService::printLabels(QStringLiteral("1"), 1, {}, std::nullopt, false, true, true,
                                                   LabelSize::small)));
        QCOMPARE(Printing::answeredDialogs(), 2);
    }

    // A product without barcode gets an internal code that is saved and
    // queued before the sheets are built; factory codes stay as they are.
    void bulkPrintGeneratesCodes()
    {
        OpenDatabase db;
        ProductsFixture::seedCompany();
        const Product bare = ProductsFixture::addProduct(QStringLiteral("Pan de molde"), QString(), 6.9, 4);
        const Product factory = ProductsFixture::addProduct(QStringLiteral("Gaseosa"), QStringLiteral("7750243000123"), 3.5);
        ProductRepo repo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1"));
        QList<Product> selected = runTask(repo.search());
        QCOMPARE(selected.size(), 2);

        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("bulk.pdf"));
        Printing::clearDialogAnswers();
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(out));
        // Collects the products passed to the callback, to check below that it runs only for the
        // product that received a new code, with that code already set.
        QList<Product> told;
        BulkOptions options;
        options.perSheet = 20;
        const BulkResult result = runTask(LabelService::printBulk(
            repo, selected, LabelService::copiesFromText(QStringLiteral("3"), 50), options,
            [&told](const Product& p) { told << p; }));
        QVERIFY(result.printed);
        // Two products with 3 copies each make 6 labels, which fit on one sheet of 20.
        QCOMPARE(result.labels, 6);
        QCOMPARE(result.sheets, 1);

        const std::optional<Product> stored = ProductsFixture::storedProduct(bare.id);
        QVERIFY(stored);
        QVERIFY2(QRegularExpression(QStringLiteral("^99\\d{12}$")).match(stored->barcode).hasMatch(),
                 qPrintable(stored->barcode));
        QCOMPARE(stored->name, bare.name);
        // The changed product is queued once; the factory product, which did not change, is not
        // queued at all.
        QCOMPARE(ProductsFixture::queued(QStringLiteral("products"), bare.id), 1);
        QCOMPARE(ProductsFixture::queued(QStringLiteral("products"), factory.id), 0);
        QCOMPARE(ProductsFixture::storedProduct(factory.id)->barcode, factory.barcode);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].barcode, stored->barcode);

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        PdfFile pdf(file.readAll());
        // search orders by name: Gaseosa (3 copies), then Pan de molde.
        for (int k = 0; k < 6; ++k) {
            // Three copies do not fill a row pair, so the products meet inside row two: k = 2 is
            // its left cell and k = 3 its right one, at x = 105, y = 34.5 mm.
            const QRectF cell(6 + (k % 2) * 99, 6 + (k / 2) * 28.5, 99, 28.5);
            QCOMPARE(pdf.decodedAt(1, cell), QStringList{k < 3 ? factory.barcode : stored->barcode});
        }
        // The right cell of the fourth row lies past the six labels and stays blank.
        QCOMPARE(pdf.decodedAt(1, QRectF(6 + 99, 6 + 3 * 28.5, 99, 28.5)), QStringList());

        // A cancelled dialog still keeps the code generated on the way.
        const Product another = ProductsFixture::addProduct(QStringLiteral("Queso"), QString(), 12);
        Printing::setNextDialogAnswer(Printing::DialogAnswer::cancel());
        const BulkResult cancelled = runTask(LabelService::printBulk(repo, {another}, 1, options));
        QVERIFY(!cancelled.printed);
        // The code is read from the database, not from the result, which shows that it was saved
        // although nothing was printed.
        QVERIFY(LabelService::_isInternal(ProductsFixture::storedProduct(another.id)->barcode));

        // An empty selection gives 0 labels. No answer is queued for it, and the check below
        // confirms that none of the earlier answers was left unused.
        QCOMPARE(runTask(LabelService::printBulk(repo, {}, 1, options)).labels, 0);
        QCOMPARE(Printing::pendingDialogAnswers(), 0);
    }
};

// Supplies main() and runs the private slots. The .moc file is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLabels)
#include "test_labels.moc"
