#pragma once

#include "core/cash_summary.h"
#include "core/cents.h"
#include "data/records/cash_session.h"

#include <QString>
#include <optional>

class SqlExecutor;

// The rules of the tills that other writes join: which session a sale or a
// void of this computer belongs to, and how much cash each one moved. Every
// function runs inside the caller's database closure (and transaction).
namespace CashBook {

// The local preference holding this computer's id: a random id made the
// first time a till is used here, never synchronised.
QString computerIdKey();
// This computer's id, made and stored when it has none yet.
QString computerId(SqlExecutor& ex);

// The open session of this computer, of any company; none when no till is
// open here.
std::optional<CashSession> openHere(SqlExecutor& ex);

// What a sale was paid with, method by method: its payment rows, or for a
// sale without them (recorded before payments per method) its method for
// the whole total. The one place that reads a sale's payment for the tills.
QList<std::pair<QString, Cents>> paymentsOf(SqlExecutor& ex, const QString& saleId);
// The cash a sale put into the drawer (its "Efectivo" payments).
Cents cashOfSale(SqlExecutor& ex, const QString& saleId);

// The kind of document a sale was issued as on this computer: "01" or "03"
// when a factura or boleta was sent or waits in the invoicing queue, else
// "nv" (nota de venta).
QString documentKindOf(SqlExecutor& ex, const QString& companyId, const QString& saleId);

// A new sale joins the open till of this computer. When the company sells
// only with an open till, the till must be open here, by the selling user,
// in the sale's branch: otherwise StateError, and the caller's transaction
// writes nothing. Returns the session's id ('' when none is open here).
QString attachSale(SqlExecutor& ex, const QString& companyId, const QString& saleId, const QString& branchId,
                const QString& userId);

// A sale voided on this computer while a till of its company is open here:
// the cash it gave back leaves that drawer (an "anulacion" movement, queued
// for sync). Nothing without an open till.
void recordVoid(SqlExecutor& ex, const QString& companyId, const QString& saleId, const QString& userId);

// A return refunded in cash, or a customer's account paid in cash, on this
// computer while a till of its company is open here: the cash leaves
// ("devolucion") or comes into ("cobro") that drawer. Nothing for other
// methods or without an open till.
void recordRefund(SqlExecutor& ex, const QString& companyId, const QString& returnId, const QString& saleId,
                  const QString& method, Cents amount, const QString& userId);
void recordAccountPayment(SqlExecutor& ex, const QString& companyId, const QString& paymentId,
                          const QString& customerName, const QString& method, Cents amount, const QString& userId);

// The figures of the session as its rows stand now.
CashSummary summarize(SqlExecutor& ex, const CashSession& session);

} // namespace CashBook
