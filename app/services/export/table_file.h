#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The rows of a spreadsheet a shop brings (a CSV or the first sheet of an
// XLSX file) as texts, the first row being its header. Everything read is
// bounded: the file, the rows, the columns, a cell's text and, in an XLSX
// file, every part of the archive once unpacked.
class TableFile {
public:
    static constexpr qint64 maxFileBytes = 32LL * 1024 * 1024;
    static constexpr qint64 maxPartBytes = 128LL * 1024 * 1024;
    static constexpr int maxRows = 100000;
    static constexpr int maxColumns = 64;
    static constexpr int maxCellChars = 4000;

    // CSV: a UTF-8 byte-order mark is skipped; text that is not UTF-8 is read
    // as Windows-1252 (what spreadsheet programs write on Windows); the
    // separator is the one of ";", "," and tab found most often in the first
    // line; quoted fields may hold separators, doubled quotes and line
    // breaks. Blank lines are left out.
    static QList<QStringList> parseCsv(const QByteArray& bytes);
    // XLSX: the workbook's first sheet; shared strings, inline strings,
    // numbers (whole numbers written out in full, never in exponent form)
    // and booleans. ArgumentError "El archivo no es un libro de Excel
    // válido." for anything else.
    static QList<QStringList> parseXlsx(const QByteArray& bytes);
    // By the file's content: an XLSX (zip) archive or CSV text. ArgumentError
    // "No se pudo leer el archivo." when it cannot be read, "El archivo es
    // demasiado grande." above maxFileBytes, and "El archivo tiene más de
    // 100000 filas." above maxRows.
    static QList<QStringList> read(const QString& path);
};
