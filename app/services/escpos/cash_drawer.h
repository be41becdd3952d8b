#pragma once

#include "core/payment_split.h"
#include "data/records/company.h"
#include "data/records/sale.h"
#include "data/records/sale_return.h"
#include "data/records/user.h"

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// The cash drawer plugged into this computer's thermal printer.
namespace CashDrawer {

// Whether any of the payments handed over cash.
bool takesCash(const QList<PaymentSplit::Applied>& payments);

// After a sale is stored: opens the drawer when some of its payments were
// cash and this computer asks for it ("Abrir cajón al cobrar en efectivo").
// Returns whether it sent the pulse; a printer that cannot be reached ends
// in a TransportError (the sale is stored already and stays so).
QCoro::Task<bool> afterSale(AppDatabase& db, Sale sale);

// After a return is stored: opens the drawer when the refund was handed
// over in cash and this computer asks for it ("Abrir cajón al cobrar en
// efectivo"): the cashier takes the money out. Returns whether it sent the
// pulse; a printer that cannot be reached ends in a TransportError (the
// return stays stored).
QCoro::Task<bool> afterRefund(AppDatabase& db, SaleReturn saleReturn);

// Administrators, and sellers with the company's right, may open the drawer
// without a sale.
bool mayOpen(const Company& company, const User& user);

// "Abrir cajón": checks the right, opens the drawer and records the opening
// with the user and the time. Nothing is recorded when the drawer could not
// be reached.
QCoro::Task<void> openWithoutSale(AppDatabase& db, Company company, User user, QString branchId);

} // namespace CashDrawer
