#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A report or a list as rows of typed cells: what the reports screen shows
// and every export (CSV, XLSX, PDF) writes. Cells hold
// - Text: a QString;
// - Integer: a qlonglong (a count);
// - Money: a qlonglong of whole cents;
// - Quantity: a double (three decimals at most);
// - Date: a QDate; DateTime: a QDateTime (local time);
// a null QVariant is an unknown figure (a cost that was never entered).
struct ReportColumn {
    enum class Kind { Text, Integer, Money, Quantity, Date, DateTime };
    QString title;
    Kind kind = Kind::Text;
    // Whether the total row adds this column up.
    bool summed = false;
};

struct ReportTable {
    QString title;
    // The period or scope under the title ("01/03/2026 - 31/03/2026 · Tienda Centro").
    QString subtitle;
    QList<ReportColumn> columns;
    QList<QVariantList> rows;
    // Rows that follow the detail and still count in the total (the
    // discounts on whole sales, the tax added to prices without it).
    QList<QVariantList> adjustments;

    // The sum of a summed column over rows and adjustments: a qlonglong for
    // Integer and Money, a double for Quantity; a null QVariant for the other
    // columns. Unknown cells count as 0.
    QVariant total(int column) const;
    // The total row: "Total" in the first column, the sums in the summed
    // ones, empty texts elsewhere.
    QVariantList totalRow() const;
    bool hasTotalRow() const;

    // The text a cell shows on screen and in a PDF (money with the symbol,
    // dates dd/MM/yyyy, "—" for an unknown figure).
    static QString displayText(const ReportColumn& column, const QVariant& cell, const QString& currencySymbol);
    // A text in a column of figures or dates (the total row's label and its
    // empty cells): shown as it is, never as a figure.
    static bool isLabel(const ReportColumn& column, const QVariant& cell);
};
