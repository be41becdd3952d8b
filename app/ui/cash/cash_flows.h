#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class CashTill;
class QWidget;

// The till's actions as the user goes through them, shared by the "Caja"
// screen and the POS: each opens its dialog over `parent`, carries the
// action out through the till and reports the outcome with a snack. They
// return true when the action was done; a failure is shown, not thrown.
// The till must outlive the call (it belongs to the screen that calls).
namespace CashFlows {

QCoro::Task<bool> openTill(QWidget* parent, CashTill* till);
// kind "ingreso" or "retiro".
QCoro::Task<bool> moveCash(QWidget* parent, CashTill* till, QString kind);
// Prints the X report of the open till.
QCoro::Task<bool> printX(QWidget* parent, CashTill* till);
// Counts, shows the difference, asks once more, closes, keeps and prints
// the Z report.
QCoro::Task<bool> closeTill(QWidget* parent, CashTill* till);
// Prints the report of any session again.
QCoro::Task<bool> printReport(QWidget* parent, CashTill* till, QString sessionId);

} // namespace CashFlows
