/*
 * Checks exported reports by reading the results back and comparing them with the same small
 * table, sample(). CSV is compared as bytes and lines, XLSX is opened by a Python script using
 * openpyxl, and PDF is read with the poppler tools. The amounts in the table are whole cents, so
 * the expected texts can be worked out by hand from its rows and its adjustment. The later tests
 * follow the progress callback and the cancel flag through writeFile, and check that a failed or
 * cancelled export leaves the file already at that path untouched.
 */
#include "core/errors.h"
#include "services/export/report_export.h"
#include "services/pdf_reader.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

using Kind = ReportColumn::Kind;

// A report with every kind of cell, accents, a comma and a quote in a text,
// a text that looks like a formula, an unknown figure and an adjustment.
ReportTable sample()
{
    // Many expected texts below are worked out from these exact values, so a changed cell means
    // new totals in the CSV, XLSX and PDF tests.
    ReportTable t;
    t.title = QStringLiteral("Ventas por producto");
    t.subtitle = QStringLiteral("01/03/2026 - 31/03/2026");
    // The third member marks a column to be added up. Cells are matched to columns by position, so
    // each row needs six values in this order.
    t.columns = {{"Producto", Kind::Text},           {"Día", Kind::Date},
                 {"Unidades", Kind::Quantity, true}, {"Ventas", Kind::Integer, true},
                 {"Importe", Kind::Money, true},     {"Costo", Kind::Money, true}};
    // Money is held in cents: 123456 is written as 1234.56. Quantities are plain doubles.
    t.rows << QVariantList{"Azúcar rubia, 1 kg", QDate(2026, 3, 2), 2.5,
                           qlonglong(3),         qlonglong(123456), qlonglong(90001)};
    // The null cost is an unknown figure, which stays blank in the files and is left out of the
    // total. The next row's cost of 0 is a known one and is written as 0.00.
    t.rows << QVariantList{"Pan \"ñapa\"", QDate(2026, 3, 31), 10.0, qlonglong(1), qlonglong(5), QVariant()};
    t.rows << QVariantList{"=HYPERLINK(\"x\")", QDate(2026, 3, 15), 0.125, qlonglong(2), qlonglong(1999), qlonglong(0)};
    // Adjustments take part in the totals: 123456 + 5 + 1999 - 105 = 125355 cents, or 1253.55.
    t.adjustments << QVariantList{
        "Descuentos sobre la venta", QVariant(), QVariant(), QVariant(), qlonglong(-105), QVariant()};
    return t;
}

// Runs a script with the given arguments and returns what it printed, followed by its error
// output, so that a Python traceback ends up in the message of the failing check.
QString python(const QString& script, const QStringList& args)
{
    QProcess p;
    // Debian's own interpreter, where python3-openpyxl is installed.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // False both when the interpreter does not start and when it takes over 60 seconds. The empty
    // text then fails the caller's check on the number of lines.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// Every cell of the sheet as "type:value", one row per line, read with
// openpyxl; bold header cells and column widths as well.
const char* const readSheet = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
ws = wb.active
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if v is None:
            cells.append('')
        else:
            cells.append(type(v).__name__ + ':' + str(v) + ('*' if c.font.b else ''))
    print('|'.join(cells))
print('widths:' + ','.join('%.0f' % (ws.column_dimensions[l].width or 0) for l in 'ABCDEF'))
f = openpyxl.load_workbook(sys.argv[1])
print('formula:' + str(f.active['E9'].value))
)";

} // namespace

class TestReportExport : public QObject {
    Q_OBJECT
private slots:
    void fileNameNamesTheReportAndPeriod()
    {
        // Letters go to lower case, spaces become hyphens and accents are dropped, while the
        // period is appended as given.
        QCOMPARE(ReportExport::fileName("Ventas por categoría", "2026-03-01_2026-03-31", ExportFormat::Xlsx),
                 QStringLiteral("ventas-por-categoria_2026-03-01_2026-03-31.xlsx"));
        // The colon and the slash vanish without leaving a hyphen, hence "cafete".
        QCOMPARE(ReportExport::fileName("Kardex: Café/Té ñ", "2026-03-04", ExportFormat::Csv),
                 QStringLiteral("kardex-cafete-n_2026-03-04.csv"));
        // Nothing usable is left of this title, so a default name takes its place, and an empty
        // period adds no underscore. Path parts in a title therefore cannot reach the file name.
        QCOMPARE(ReportExport::fileName("../..", {}, ExportFormat::Pdf), QStringLiteral("reporte.pdf"));
    }

    // The CSV starts straight with the header row, without title or subtitle, and its amounts
    // carry no currency symbol or thousands separator, so that they can be read as numbers.
    void csvHasBomDecimalPointsQuotingAndTotal()
    {
        const QByteArray bytes = *ReportExport::csv(sample());
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Skips the three bytes of the byte order mark. The file ends in a line break, and the
        // empty piece after it is dropped by SkipEmptyParts.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Quotes inside a text are doubled, and the text that starts with an equals sign gets an
        // apostrophe in front so that a spreadsheet does not run it. Units add up to 2.5 + 10 +
        // 0.125 = 12.625.
        QCOMPARE(lines, (QStringList{
                            "Producto,Día,Unidades,Ventas,Importe,Costo",
                            "\"Azúcar rubia, 1 kg\",02/03/2026,2.5,3,1234.56,900.01",
                            "\"Pan \"\"ñapa\"\"\",31/03/2026,10,1,0.05,",
                            "\"'=HYPERLINK(\"\"x\"\")\",15/03/2026,0.125,2,19.99,0.00",
                            "Descuentos sobre la venta,,,,-1.05,",
                            "Total,,12.625,6,1253.55,900.01",
                        }));
    }

    // A total row under a date or a count that is not added up reads
    // "Total" and blanks, never a date left empty or an unknown figure.
    void totalRowUnderDatesAndCounts()
    {
        ReportTable t;
        // Only the last column is added up. The first one is a date, yet its cell in the total row
        // must hold the label.
        t.columns = {{"Día", Kind::Date}, {"Ventas", Kind::Integer}, {"Total", Kind::Money, true}};
        t.rows << QVariantList{QDate(2026, 3, 2), qlonglong(2), qlonglong(1050)};
        QStringList shown;
        for (int i = 0; i < t.columns.size(); ++i)
            shown << ReportTable::displayText(t.columns.at(i), t.totalRow().at(i), "S/");
        QCOMPARE(shown, (QStringList{"Total", "", "S/ 10.50"}));
        // The same column shows a dash for a null value in an ordinary row but a blank in the
        // total row, so totalRow() must give something other than a plain null there.
        QCOMPARE(ReportTable::displayText(t.columns.at(1), QVariant(), "S/"), QStringLiteral("—"));
        QVERIFY(QString::fromUtf8(*ReportExport::csv(t)).endsWith("\r\nTotal,,10.50\r\n"));
    }

    void xlsxKeepsNumbersDatesBoldHeaderWidthsAndTotal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ventas.xlsx");
        QList<int> seen;
        ReportExport::writeFileNow(sample(), ExportFormat::Xlsx, path, "S/", [&seen](int p) { seen << p; });
        // The finished file must be the one file listed, with no working copy beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ventas.xlsx"});
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);
        // The script prints five bars even for an empty sheet row, so SkipEmptyParts drops the end
        // of the output but not the blank row under the subtitle.
        const QStringList lines = python(QString::fromLatin1(readSheet), {path}).split('\n', Qt::SkipEmptyParts);
        // Nine sheet rows, then the widths line and the formula line.
        QVERIFY2(lines.size() == 11, qPrintable(lines.join("\n")));
        // An asterisk marks a bold cell. Amounts are stored in currency units, not cents, and
        // openpyxl gives whole numbers back as int, so 10.0 reads as int:10. The formula lookalike
        // stays a plain string, here without the apostrophe that the CSV needs.
        QCOMPARE(lines.mid(0, 8),
                 (QStringList{
                     "str:Ventas por producto*|||||",
                     "str:01/03/2026 - 31/03/2026|||||",
                     "|||||",
                     "str:Producto*|str:Día*|str:Unidades*|str:Ventas*|str:Importe*|str:Costo*",
                     "str:Azúcar rubia, 1 kg|datetime:2026-03-02 00:00:00|float:2.5|int:3|float:1234.56|float:900.01",
                     "str:Pan \"ñapa\"|datetime:2026-03-31 00:00:00|int:10|int:1|float:0.05|",
                     "str:=HYPERLINK(\"x\")|datetime:2026-03-15 00:00:00|float:0.125|int:2|float:19.99|int:0",
                     "str:Descuentos sobre la venta||||float:-1.05|",
                 }));
        // The script loads the workbook with data_only, which returns the result saved with a
        // formula and calculates nothing. These figures appear only if the exporter stores the
        // computed totals next to the formulas.
        QCOMPARE(lines.at(8), QStringLiteral("str:Total*||float:12.625*|int:6*|float:1253.55*|float:900.01*"));
        // Columns fitted to their longest text; the total a formula.
        const QStringList widths = lines.at(9).mid(7).split(',');
        // The longest text of the first column, "Descuentos sobre la venta", has 25 characters,
        // and a date has 10. The upper bounds leave room for some padding.
        QVERIFY2(widths.at(0).toInt() >= 25 && widths.at(0).toInt() <= 30, qPrintable(lines.at(9)));
        QVERIFY2(widths.at(1).toInt() >= 10 && widths.at(1).toInt() <= 14, qPrintable(lines.at(9)));
        // Rows 1 to 4 are title, subtitle, blank and header. The sum runs from the first data row,
        // 5, to the adjustment in row 8.
        QCOMPARE(lines.at(10), QStringLiteral("formula:=SUM(E5:E8)"));
    }

    void pdfIsA4WithEveryRowAndPageNumbers()
    {
        if (!pdf_reader::missingTools().isEmpty())
            QSKIP("poppler is not installed");
        QTemporaryDir dir;
        ReportTable t = sample();
        // Enough rows for three pages.
        for (int i = 0; i < 120; ++i)
            t.rows << QVariantList{
                QStringLiteral("Producto %1").arg(i), QDate(2026, 3, 1), 1.0, qlonglong(1), qlonglong(100), QVariant()};
        const QString path = dir.filePath("ventas.pdf");
        ReportExport::writeFileNow(t, ExportFormat::Pdf, path, "S/");
        const pdf_reader::PdfFile pdf(path);
        // Depends on the row height and margins of the layout: 123 rows and the adjustment must
        // fill exactly three pages.
        QCOMPARE(pdf.pageCount(), 3);
        const QString text = pdf.text();
        QVERIFY(text.contains("Ventas por producto"));
        QVERIFY(text.contains("Azúcar rubia, 1 kg"));
        QVERIFY(text.contains("S/ 1,234.56"));
        QVERIFY(text.contains("Producto 119"));
        QVERIFY(text.contains("Página 3 de 3"));
        // The 120 extra rows add 1 unit, 1 sale and 100 cents each: 12.625 + 120 = 132.625, 6 +
        // 120 = 126 and 1253.55 + 120.00 = 1373.55. The gaps between columns vary in extracted
        // text, hence the loose spacing.
        QVERIFY(text.contains(QRegularExpression("Total\\s+132\\.625\\s+126\\s+S/ 1,373\\.55")));
        const QString info = pdf_reader::run("pdfinfo", {path});
        QVERIFY2(info.contains("(A4)"), qPrintable(info));
    }

    // Every format tells its progress row by row up to the end, and a cancel
    // half way leaves no file (nor a piece of one) and the old one as it was.
    void progressFollowsTheRowsAndCancelLeavesNothing_data()
    {
        QTest::addColumn<int>("formatValue");
        QTest::newRow("csv") << int(ExportFormat::Csv);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
        QTest::newRow("pdf") << int(ExportFormat::Pdf);
    }
    void progressFollowsTheRowsAndCancelLeavesNothing()
    {
        QFETCH(int, formatValue);
        const auto format = ExportFormat(formatValue);
        ReportTable t = sample();
        for (int i = 0; i < 400; ++i)
            t.rows << QVariantList{QStringLiteral("Producto %1").arg(i), QDate(2026, 3, 1), 1.0, qlonglong(1),
                                   qlonglong(100), QVariant()};
        QTemporaryDir dir;
        const QString path = dir.filePath("ventas." + ReportExport::extension(format));
        QList<int> seen;
        ReportExport::writeFileNow(t, format, path, "S/", [&seen](int p) { seen << p; });
        // With 403 rows nearly every percentage should be reported. A writer that told its
        // progress just at the start and the end would fail here.
        QVERIFY2(seen.size() >= 90, qPrintable(QString::number(seen.size())));
        // Repeated percentages pass, but a step backwards does not.
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QCOMPARE(seen.last(), 100);
        QVERIFY(QFileInfo(path).size() > 0);

        // Replaces the finished export with known content, so that any write to the path during
        // the cancelled run can be noticed.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Shared and atomic, since the callback and the writer hold on to them and may run on
        // another thread than the test.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto reached = std::make_shared<std::atomic<int>>(0);
        const ReportExport::Progress halfWay = [cancel, reached](int p) {
            // Keeps the highest percentage told, including any that arrive after the cancel was
            // set.
            reached->store(std::max(reached->load(), p));
            if (p >= 50)
                cancel->store(true);
        };
        try {
            runTask(ReportExport::writeFile(t, format, path, "S/", halfWay, cancel));
            // Reached if the export ends without an exception, that is, if the cancel was ignored.
            QFAIL("no error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("Exportación cancelada."));
        }
        // At least 50 shows that the cancel was set during the work, and less than 100 that the
        // writer stopped before its end.
        QVERIFY2(reached->load() >= 50 && reached->load() < 100, qPrintable(QString::number(reached->load())));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    // A file that cannot be written leaves nothing and the old file as it was.
    void failedOrCancelledWriteLeavesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ventas.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Already set before the start, unlike the half way cancel above, so each format must give
        // up without any progress.
        auto cancel = std::make_shared<std::atomic<bool>>(true);
        // All three formats aim at the same path, which lets a single old file serve as witness
        // for each of them.
        for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Pdf}) {
            try {
                runTask(ReportExport::writeFile(sample(), f, path, "S/", {}, cancel));
                QFAIL("no error");
            } catch (const StateError& e) {
                QCOMPARE(e.text(), QStringLiteral("Exportación cancelada."));
            }
        }
        try {
            // The folder does not exist, so this is a failure to save and must carry its own
            // message, not the one for a cancel.
            runTask(ReportExport::writeFile(sample(), ExportFormat::Xlsx, dir.filePath("no/such/folder/x.xlsx"), "S/"));
            QFAIL("no error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("No se pudo guardar el archivo."));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ventas.csv"});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // Closed so that the test holds no open handle on the file while the next export replaces
        // it.
        old.close();
        // And a write that goes through replaces it whole.
        runTask(ReportExport::writeFile(sample(), ExportFormat::Csv, path, "S/"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The P ends the hex escape because it is not a hex digit. A header starting with a letter
        // from A to F would be swallowed by the escape and need a split literal.
        QVERIFY(old.readAll().startsWith("\xEF\xBB\xBFProducto"));
    }
};

QTEST_MAIN(TestReportExport)
#include "test_report_export.moc"
