/*
 * Settles which receipt series, next number and printer a company has on this computer: the values
 * in local_prefs, with the company row as the fallback. receiptValues makes the choice of series
 * and number for overlay, takeReceiptNumber and adoptCompanyRows, so a number shown and a number
 * taken follow one rule. overlay only fills the Company in memory, while the other two store what
 * they settled for later calls to find. Taking a number reads the counter and then writes it, so
 * both steps must stay in one transaction.
 */
#include "data/device_settings.h"

#include "core/errors.h"
#include "data/pref_store.h"

#include <QVariantMap>
#include <algorithm>

namespace DeviceSettings {

namespace {

// Text that is not a whole number, overflows 64 bits or is below 1 counts as not stored: " 12 "
// gives 12, while "0" and "abc" give nothing and leave the choice to receiptValues.
std::optional<qint64> storedNext(SqlExecutor& ex, const QString& companyId)
{
    const std::optional<QString> text = PrefStore::read(ex, nextKey(companyId));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 next = text->trimmed().toLongLong(&ok);
    if (!ok || next < 1)
        return std::nullopt;
    return next;
}

// The series and next number of this computer, from the row's columns.
std::pair<QString, qint64> receiptValues(SqlExecutor& ex, const QString& companyId, const QString& rowSeries,
                                         qint64 rowNext)
{
    const std::optional<QString> series = PrefStore::read(ex, seriesKey(companyId));
    // An empty stored series counts as none. The stored number is used whatever the series is, so
    // storing another series does not by itself restart the count.
    const QString own = series && !series->isEmpty() ? *series : rowSeries;
    if (const std::optional<qint64> next = storedNext(ex, companyId))
        return {own, *next};
    // A series given to this computer starts at 1; the row's counter counts
    // the row's series only.
    return {own, own == rowSeries ? std::max<qint64>(rowNext, 1) : 1};
}

} // namespace

QString seriesKey(const QString& companyId)
{
    return QStringLiteral("device_receipt_series_") + companyId;
}

QString nextKey(const QString& companyId)
{
    return QStringLiteral("device_receipt_next_") + companyId;
}

QString printerKey(const QString& companyId)
{
    return QStringLiteral("device_printer_name_") + companyId;
}

void overlay(SqlExecutor& ex, Company& company)
{
    const auto [series, next] = receiptValues(ex, company.id, company.receiptSeries, company.receiptNextNumber);
    company.receiptSeries = series;
    company.receiptNextNumber = next;
    if (const std::optional<QString> printer = PrefStore::read(ex, printerKey(company.id)))
        company.printerName = *printer;
}

std::pair<QString, qint64> takeReceiptNumber(SqlExecutor& ex, const QString& companyId)
{
    const std::optional<QVariantMap> row = ex.selectOne(
        QStringLiteral("SELECT receipt_series, receipt_next_number FROM companies WHERE id = ?"), {companyId});
    if (!row)
        throw StateError(QStringLiteral("No se encontró la empresa de la venta."));
    const auto taken = receiptValues(ex, companyId, row->value(QStringLiteral("receipt_series")).toString(),
                                     row->value(QStringLiteral("receipt_next_number")).toLongLong());
    // Both are stored even when they came from the row: with series A and counter 42 there and
    // nothing stored here, this returns (A, 42) and leaves 43 for the next sale.
    setSeries(ex, companyId, taken.first);
    setNext(ex, companyId, taken.second + 1);
    return taken;
}

void setSeries(SqlExecutor& ex, const QString& companyId, const QString& series)
{
    PrefStore::write(ex, seriesKey(companyId), series);
}

void setNext(SqlExecutor& ex, const QString& companyId, qint64 next)
{
    PrefStore::write(ex, nextKey(companyId), QString::number(next));
}

void setPrinter(SqlExecutor& ex, const QString& companyId, const QString& printer)
{
    PrefStore::write(ex, printerKey(companyId), printer);
}

void adoptCompanyRows(SqlExecutor& ex)
{
    const QList<QVariantMap> rows =
        ex.select(QStringLiteral("SELECT id, receipt_series, receipt_next_number, printer_name FROM companies"));
    for (const QVariantMap& row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const auto [series, next] = receiptValues(ex, id, row.value(QStringLiteral("receipt_series")).toString(),
                                                  row.value(QStringLiteral("receipt_next_number")).toLongLong());
        setSeries(ex, id, series);
        setNext(ex, id, next);
        // Tests for a stored value, not for a non-empty one as the series does, so a printer name
        // stored as empty is kept.
        if (!PrefStore::read(ex, printerKey(id)))
            setPrinter(ex, id, row.value(QStringLiteral("printer_name")).toString());
    }
}

} // namespace DeviceSettings
