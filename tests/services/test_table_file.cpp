/*
 * Checks that CSV and XLSX files become plain lists of text rows, and that files which cannot be
 * read end in an error with a message for the user. The CSV cases feed bytes straight to the
 * parser, while the XLSX cases write a real workbook through Python and read it back from disk.
 */
#include "core/errors.h"
#include "services/export/table_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes an XLSX file with Debian's openpyxl: the spreadsheet a shop brings.
bool writeXlsx(const QString& path, const QString& rowsPython)
{
    // The second sheet holds a cell with 'no'. It must not turn up in the result, since the first
    // sheet alone is read. The rows are pasted in as Python source, so None, True and numbers keep
    // their types.
    const QString script = QStringLiteral("import sys, openpyxl\n"
                                          "wb = openpyxl.Workbook()\n"
                                          "ws = wb.active\n"
                                          "ws.title = 'Productos'\n"
                                          "wb.create_sheet('Otra')['A1'] = 'no'\n"
                                          "for r in %1:\n"
                                          "    ws.append(r)\n"
                                          "wb.save(sys.argv[1])\n")
                               .arg(rowsPython);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // A Python that does not start, runs longer than a minute or fails, for example because
    // openpyxl is missing, gives false.
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

class TestTableFile : public QObject {
    Q_OBJECT
private slots:
    void csvInEveryShape_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        const QList<QStringList> expected{{"Nombre", "Precio"}, {"Azúcar rubia", "3.80"}, {"Té; \"verde\"", "1,50"}};
        // The literals are split after the hex escapes because C++ would otherwise take the
        // letters 'ca' of 'car' as more hex digits. The blank line yields no row, and doubled
        // quotes inside a quoted field become one.
        QTest::newRow("BOM y punto y coma")
            << QByteArray("\xEF\xBB\xBFNombre;Precio\r\nAz\xC3\xBA" "car rubia;3.80\r\n\r\n\"T\xC3\xA9; \"\"verde\"\"\";1,50\r\n")
            << expected;
        QTest::newRow("comas sin BOM")
            << QByteArray("Nombre,Precio\nAz\xC3\xBA" "car rubia,3.80\n\"T\xC3\xA9; \"\"verde\"\"\",\"1,50\"\n") << expected;
        // Here ú and é are the single bytes FA and E9, which are not valid UTF-8 in these places,
        // so the parser has to fall back to Windows-1252. The last row has no line end and must
        // still be returned.
        QTest::newRow("Windows-1252 y tabuladores")
            << QByteArray("Nombre\tPrecio\r\nAz\xFA" "car rubia\t3.80\r\n\"T\xE9; \"\"verde\"\"\"\t1,50") << expected;
        // A line break inside quotes belongs to the field. The last line holds just blanks and a
        // comma, so it counts as empty and is dropped.
        QTest::newRow("salto de línea dentro de comillas")
            << QByteArray("Nombre,Nota\n\"Pan\",\"uno\ndos\"\n ,  \n")
            << QList<QStringList>{{"Nombre", "Nota"}, {"Pan", "uno\ndos"}};
    }
    void csvInEveryShape()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(TableFile::parseCsv(bytes), rows);
    }

    void xlsxFirstSheetWithNumbersAndGaps()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("productos.xlsx");
        QVERIFY(writeXlsx(path, "[['Nombre', 'Código', 'Precio', None, 'Stock'], "
                                "['Ñandú café', 7750001000011, 4.5, None, 12], "
                                "['Pan', '007', 0.35, 'x', 1.25], [], [None, None, True]]"));
        const QList<QStringList> rows = TableFile::read(path);
        // The long barcode comes back with all its digits and no exponent, and '007' keeps its
        // zeros because the cell is text. A gap becomes an empty string, the empty row vanishes,
        // and the last row ends at its third cell without being padded to five.
        QCOMPARE(rows, (QList<QStringList>{{"Nombre", "Código", "Precio", "", "Stock"},
                                           {"Ñandú café", "7750001000011", "4.5", "", "12"},
                                           {"Pan", "007", "0.35", "x", "1.25"},
                                           {"", "", "VERDADERO"}}));
    }

    void unreadableFilesAreRefused()
    {
        QTemporaryDir dir;
        const QString broken = dir.filePath("roto.xlsx");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file begins with the signature of a zip archive, so looking at the first bytes is
        // not enough to reject it.
        f.write("PK\x03\x04 not really a zip");
        f.close();
        for (const auto& [path, message] :
             QList<std::pair<QString, QString>>{{broken, "El archivo no es un libro de Excel válido."},
                                                {dir.filePath("falta.csv"), "No se pudo leer el archivo."}}) {
            try {
                TableFile::read(path);
                QFAIL("no error");
            } catch (const ArgumentError& e) {
                QCOMPARE(e.text(), message);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestTableFile)
#include "test_table_file.moc"
