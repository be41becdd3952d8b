/*
 * Adds up the summed columns of a report and turns cells into the text to show. The total row is
 * built from the same per-column sums, so its figures can be formatted like the detail cells.
 * Because that row also puts texts in columns of figures, formatting first asks whether a cell is
 * such a label and only then reads it by the column's kind.
 */
#include "core/report_table.h"

#include "core/cents.h"
#include "core/dates.h"
#include "core/quantities.h"

#include <QDateTime>
#include <cmath>

namespace {

qint64 intOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

double realOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

} // namespace

QVariant ReportTable::total(int column) const
{
    if (column < 0 || column >= columns.size() || !columns.at(column).summed)
        return {};
    const ReportColumn::Kind kind = columns.at(column).kind;
    if (kind != ReportColumn::Kind::Integer && kind != ReportColumn::Kind::Money &&
        kind != ReportColumn::Kind::Quantity)
        return {};
    // Counts and cents are added as 64-bit integers and stay exact; just quantities go through
    // floating point.
    qint64 whole = 0;
    double real = 0;
    for (const QList<QVariantList>* part : {&rows, &adjustments}) {
        for (const QVariantList& row : *part) {
            // A row may be shorter than the column list; what it lacks adds nothing.
            if (column >= row.size())
                continue;
            if (kind == ReportColumn::Kind::Quantity)
                real += realOf(row.at(column));
            else
                whole += intOf(row.at(column));
        }
    }
    // Rounding to thousandths removes binary residue: 0.1 + 0.2 adds up to 0.30000000000000004 and
    // comes out as 0.3.
    if (kind == ReportColumn::Kind::Quantity)
        return std::round(real * 1000.0) / 1000.0;
    return QVariant::fromValue<qlonglong>(whole);
}

bool ReportTable::hasTotalRow() const
{
    for (const ReportColumn& c : columns) {
        if (c.summed)
            return true;
    }
    return false;
}

QVariantList ReportTable::totalRow() const
{
    QVariantList row;
    for (int i = 0; i < columns.size(); ++i) {
        // A summed first column shows its sum, and the row then has no "Total" label.
        if (columns.at(i).summed)
            row << total(i);
        else
            row << QVariant(i == 0 ? QStringLiteral("Total") : QString());
    }
    return row;
}

bool ReportTable::isLabel(const ReportColumn& column, const QVariant& cell)
{
    return column.kind != ReportColumn::Kind::Text && cell.typeId() == QMetaType::QString;
}

QString ReportTable::displayText(const ReportColumn& column, const QVariant& cell, const QString& currencySymbol)
{
    // Has to come before any conversion: "Total" in a Money column would convert to 0 and show as
    // an amount.
    if (isLabel(column, cell))
        return cell.toString();
    if (!cell.isValid() || cell.isNull()) {
        switch (column.kind) {
        case ReportColumn::Kind::Money:
        case ReportColumn::Kind::Quantity:
        case ReportColumn::Kind::Integer:
            return QStringLiteral("—");
        default:
            return {};
        }
    }
    switch (column.kind) {
    case ReportColumn::Kind::Text:
        return cell.toString();
    case ReportColumn::Kind::Integer:
        return QString::number(cell.toLongLong());
    case ReportColumn::Kind::Money:
        return Cents::fromCents(cell.toLongLong()).format(currencySymbol);
    case ReportColumn::Kind::Quantity:
        return Quantities::format(cell.toDouble());
    case ReportColumn::Kind::Date:
        return cell.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case ReportColumn::Kind::DateTime:
        return Dates::full(cell.toDateTime());
    }
    return {};
}
