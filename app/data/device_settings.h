#pragma once

#include "data/records/company.h"
#include "data/sql_executor.h"

#include <QString>
#include <utility>

// What one computer keeps for a company and never synchronises: its own
// nota de venta series and counter, and its receipt printer. They live in
// local_prefs under "device_receipt_series_", "device_receipt_next_" and
// "device_printer_name_" + company id. The company row keeps its
// receipt_series, receipt_next_number and printer_name for older files; they
// are only the defaults of a computer that has not stored its own yet.
//
// Every function runs inside a database closure, in the caller's transaction.
namespace DeviceSettings {

QString seriesKey(const QString& companyId);
QString nextKey(const QString& companyId);
QString printerKey(const QString& companyId);

// This computer's values for the company, from its row as read: the stored
// series, else the row's; the stored next number (a whole number of 1 or
// more), else the row's when the series is the row's and 1 for a series of
// its own; the stored printer, else the row's.
void overlay(SqlExecutor& ex, Company& company);

// The series and number of a new sale of the company, the counter advanced
// past it; both become this computer's own. Throws StateError when the
// company does not exist.
std::pair<QString, qint64> takeReceiptNumber(SqlExecutor& ex, const QString& companyId);

// Stores the values as this computer's own.
void setSeries(SqlExecutor& ex, const QString& companyId, const QString& series);
void setNext(SqlExecutor& ex, const QString& companyId, qint64 next);
void setPrinter(SqlExecutor& ex, const QString& companyId, const QString& printer);

// Every company of the file whose series, counter or printer this computer
// has not stored takes its row's as its own (an older file: the computer
// that used it keeps its series, counter and printer).
void adoptCompanyRows(SqlExecutor& ex);

} // namespace DeviceSettings
