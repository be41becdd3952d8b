/*
 * Turns the bytes of a spreadsheet file into rows of cell texts. The reader loads the file, looks
 * at its first bytes and hands them to the CSV or the XLSX parser. The XLSX path unpacks parts of
 * the zip archive into memory, finds the first sheet by way of the workbook, and looks up shared
 * texts by index while it streams the sheet's XML. Both parsers drop blank rows, cut long texts,
 * ignore columns past the limit and throw ArgumentError once there are too many rows. No state is
 * kept between calls.
 */
#include "services/export/table_file.h"

#include "core/errors.h"
#include "platform/file_dialogs.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>
#include <zip.h>

namespace {

// One message for a damaged archive, an oversized or missing part and broken XML, so the user sees
// the same text whichever step failed.
const QString notXlsx = QStringLiteral("El archivo no es un libro de Excel válido.");

// Callers pass the row count less one, which leaves the header out: 100000 data rows plus a header
// pass, one more row throws. With no rows yet the argument is -1, which passes.
void checkRows(qsizetype rows)
{
    if (rows > TableFile::maxRows)
        throw ArgumentError(QStringLiteral("El archivo tiene más de %1 filas.").arg(TableFile::maxRows));
}

// A long text is cut silently to its first 4000 UTF-16 units; it is not an error.
QString bounded(QString text)
{
    if (text.size() > TableFile::maxCellChars)
        text.truncate(TableFile::maxCellChars);
    return text;
}

// A row with no cells counts as blank too, as does one whose cells hold just spaces.
bool blank(const QStringList& row)
{
    for (const QString& cell : row) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

// One part of the archive, unpacked within the bound; none when missing.
std::optional<QByteArray> part(zip_t* archive, const char* name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name, 0, &st) != 0)
        return std::nullopt;
    // The unpacked size is checked before any memory is taken for it, so a small archive that
    // declares a huge part is refused here. An archive that gives no size is refused as well.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(TableFile::maxPartBytes))
        throw ArgumentError(notXlsx);
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file)
        throw ArgumentError(notXlsx);
    QByteArray out;
    out.resize(qsizetype(st.size));
    zip_int64_t total = 0;
    // zip_fread may return fewer bytes than asked, hence the loop. It asks for no more than what
    // is left of the declared size, so the buffer cannot overflow.
    while (total < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(file, out.data() + total, st.size - zip_uint64_t(total));
        if (n <= 0)
            break;
        total += n;
    }
    zip_fclose(file);
    // The loop also ends early on a read error or a short part; the file is closed first, then a
    // partial part is rejected instead of being parsed.
    if (total != zip_int64_t(st.size))
        throw ArgumentError(notXlsx);
    return out;
}

// Cells refer to these texts by position, so an empty item is kept as an empty string; dropping it
// would shift the later indexes. A text with mixed formatting is split over several "t" elements,
// which are joined until the item ends.
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    bool inItem = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (inItem && r.name() == QLatin1String("t")) {
                current += r.readElementText();
            } else if (inItem && r.name() == QLatin1String("rPh")) {
                r.skipCurrentElement(); // phonetic hints are not the text
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            out << bounded(current);
            inItem = false;
            // The limit is one text per possible cell, 100000 * 64 = 6400000.
            if (out.size() > TableFile::maxRows * TableFile::maxColumns)
                throw ArgumentError(notXlsx);
        }
    }
    if (r.hasError())
        throw ArgumentError(notXlsx);
    return out;
}

// "BC12" -> 54 (zero-based column); -1 when it is no cell reference.
int columnOf(QStringView ref)
{
    // Letters are digits in base 26 running from 1 to 26: for "BC12", B gives 2, C gives 2 * 26 +
    // 3 = 55, and less one that is 54. The first character that is not a capital letter ends the
    // loop, so the row number is not checked.
    int col = 0;
    int letters = 0;
    for (const QChar ch : ref) {
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) {
            col = col * 26 + (ch.unicode() - 'A' + 1);
            // Stopping after three letters also keeps the arithmetic far from int overflow.
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : col - 1;
}

// A number cell as a person would type it: whole numbers in full.
QString numberText(const QString& raw)
{
    bool ok = false;
    const double v = raw.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return raw;
    // Below 1e15 a whole double is exact and fits qint64, so "1.5E3" becomes "1500" and "12.0"
    // becomes "12".
    if (std::fabs(v) < 1e15 && v == std::floor(v))
        return QString::number(qint64(v));
    // Other values in exponent form are rewritten with 15 significant digits, which hides binary
    // rounding noise. Plain decimals such as "0.1" are returned untouched.
    if (raw.contains(QLatin1Char('E')) || raw.contains(QLatin1Char('e')))
        return QString::number(v, 'g', 15);
    return raw;
}

// The first sheet's part name, from the workbook and its relationships.
QByteArray firstSheet(zip_t* archive)
{
    // The workbook lists the sheets in order but names them by relationship id; the relationships
    // part maps that id to a part name. If either is missing or the id is not found, the usual
    // name at the end is used.
    const auto workbook = part(archive, "xl/workbook.xml");
    const auto rels = part(archive, "xl/_rels/workbook.xml.rels");
    if (workbook && rels) {
        QString relId;
        QXmlStreamReader w(*workbook);
        while (!w.atEnd() && relId.isEmpty()) {
            w.readNext();
            if (w.isStartElement() && w.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : w.attributes()) {
                    if (a.name() == QLatin1String("id") && a.prefix() == QLatin1String("r"))
                        relId = a.value().toString();
                }
            }
        }
        QXmlStreamReader rr(*rels);
        while (!rr.atEnd() && !relId.isEmpty()) {
            rr.readNext();
            if (rr.isStartElement() && rr.name() == QLatin1String("Relationship") &&
                rr.attributes().value(QLatin1String("Id")) == relId) {
                QString target = rr.attributes().value(QLatin1String("Target")).toString();
                // Archive names have no leading slash: "/xl/worksheets/sheet2.xml" loses it, while
                // the relative "worksheets/sheet2.xml" gets "xl/" in front.
                if (target.startsWith(QLatin1Char('/')))
                    target.remove(0, 1);
                else
                    target.prepend(QStringLiteral("xl/"));
                // Only a part inside the workbook's folder.
                if (target.contains(QStringLiteral("..")))
                    break;
                return target.toUtf8();
            }
        }
    }
    return QByteArrayLiteral("xl/worksheets/sheet1.xml");
}

} // namespace

QList<QStringList> TableFile::parseCsv(const QByteArray& input)
{
    QByteArray bytes = input;
    // Left in place, the mark would become part of the first header's text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text;
    {
        // Stateless makes a sequence cut off at the end of the input count as an error instead of
        // being held for a next call. The conversion runs on the assignment to text, so hasError
        // must be asked after it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            QStringDecoder cp1252("windows-1252");
            text = cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
        }
    }
    // The separator: the most frequent of ; , and tab in the first line
    // (outside quotes).
    QChar sep = QLatin1Char(',');
    {
        int counts[3] = {0, 0, 0};
        bool quoted = false;
        for (const QChar ch : text) {
            if (ch == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')))
                break;
            else if (!quoted && ch == QLatin1Char(';'))
                ++counts[0];
            else if (!quoted && ch == QLatin1Char(','))
                ++counts[1];
            else if (!quoted && ch == QLatin1Char('\t'))
                ++counts[2];
        }
        // A tie with the comma goes to the comma, and a tie between semicolon and tab goes to the
        // semicolon. A first line with none of them, as in a one-column file, also leaves the
        // comma.
        if (counts[0] > counts[1] && counts[0] >= counts[2])
            sep = QLatin1Char(';');
        else if (counts[2] > counts[1] && counts[2] > counts[0])
            sep = QLatin1Char('\t');
    }
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    // Blanks around a plain field are trimmed, those inside quotes are kept. Fields past the 64th
    // are dropped, but field and wasQuoted are still reset for the next one.
    auto endField = [&]() {
        if (row.size() < maxColumns)
            row << bounded(wasQuoted ? field : field.trimmed());
        field.clear();
        wasQuoted = false;
    };
    // The last field has no separator after it, so it is closed here. An empty line gives a row
    // with one empty field, which is blank and dropped.
    auto endRow = [&]() {
        endField();
        if (!blank(row))
            rows << row;
        row.clear();
        checkRows(rows.size() - 1);
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one: "5"" pipe" reads as 5" pipe. The
                // extra step skips the second quote, which would otherwise close the field.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (field.size() <= maxCellChars) {
                field += ch;
            }
        } else if (ch == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            wasQuoted = true;
        } else if (ch == sep) {
            endField();
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRow();
        } else if (field.size() <= maxCellChars) {
            field += ch;
        }
    }
    // Takes in a last line that has no line break after it, or one whose quote was never closed.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

QList<QStringList> TableFile::parseXlsx(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from bytes, which must stay
    // alive and unchanged until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        throw ArgumentError(notXlsx);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        // The archive takes over the source only when opening succeeds; on failure it still has to
        // be freed here.
        zip_source_free(source);
        throw ArgumentError(notXlsx);
    }
    // Closes the archive on return and on any exception thrown below, without writing anything
    // back.
    struct Closer {
        zip_t* a;
        ~Closer() { zip_discard(a); }
    } closer{archive};

    QStringList strings;
    // A workbook without this part is valid; the list then stays empty.
    if (const auto shared = part(archive, "xl/sharedStrings.xml"))
        strings = sharedStrings(*shared);
    const QByteArray sheetName = firstSheet(archive);
    const auto sheet = part(archive, sheetName.constData());
    if (!sheet)
        throw ArgumentError(notXlsx);

    QList<QStringList> rows;
    QXmlStreamReader r(*sheet);
    QStringList row;
    int nextColumn = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("row")) {
            row.clear();
            nextColumn = 0;
        } else if (r.isStartElement() && r.name() == QLatin1String("c")) {
            const auto attrs = r.attributes();
            int col = columnOf(attrs.value(QLatin1String("r")));
            // The cell reference is optional; without a usable one the cell follows the one before
            // it.
            if (col < 0)
                col = nextColumn;
            nextColumn = col + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            QString value;
            QString inlineText;
            while (!r.atEnd()) {
                r.readNext();
                if (r.isEndElement() && r.name() == QLatin1String("c"))
                    break;
                // A formula's own text is passed over and its stored result in "v" is taken.
                if (r.isStartElement() && r.name() == QLatin1String("v"))
                    value = r.readElementText();
                else if (r.isStartElement() && r.name() == QLatin1String("t"))
                    inlineText += r.readElementText();
            }
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                // An index that is not a number or lies outside the list leaves the cell empty.
                if (ok && index >= 0 && index < strings.size())
                    text = strings.at(index);
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("str")) {
                text = value;
            } else if (type == QLatin1String("b")) {
                text = value == QLatin1String("1") ? QStringLiteral("VERDADERO") : QStringLiteral("FALSO");
            } else if (type == QLatin1String("e")) {
                text.clear();
            } else {
                // The cell's style is not read, so a date arrives as its serial number.
                text = numberText(value);
            }
            if (col < maxColumns) {
                // Empty cells may be left out of the XML. With A1 and D1 present, two empty texts
                // are added so that D1 lands at index 3. This relies on references rising along
                // the row.
                while (row.size() < col)
                    row << QString();
                row << bounded(text);
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("row")) {
            if (!blank(row))
                rows << row;
            checkRows(rows.size() - 1);
        }
    }
    // Broken or cut-off XML also ends the loops above, so this check keeps half a sheet from being
    // returned as a whole one.
    if (r.hasError())
        throw ArgumentError(notXlsx);
    return rows;
}

QList<QStringList> TableFile::read(const QString& path)
{
    // Checked before loading, so an oversized file is not read into memory. A missing file has
    // size 0 here and goes on to the read.
    if (QFileInfo(path).size() > maxFileBytes)
        throw ArgumentError(QStringLiteral("El archivo es demasiado grande."));
    const std::optional<QByteArray> bytes = FileDialogs::readFile(path, maxFileBytes);
    if (!bytes)
        throw ArgumentError(QStringLiteral("No se pudo leer el archivo."));
    // These four bytes open a zip archive's first entry. The file's extension plays no part, so a
    // CSV named .xlsx is still read as CSV.
    if (bytes->startsWith("PK\x03\x04"))
        return parseXlsx(*bytes);
    return parseCsv(*bytes);
}
