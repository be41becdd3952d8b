#pragma once

#include "services/receipt/direct_print_offer.h"

#include <QCoro/QCoroTask>

class AuthProvider;
class QWidget;

// After a receipt printed through the system dialog: asks once whether to
// print directly on the printer chosen there from now on
// (DirectPrintOffer), and with a yes makes it this computer's receipt
// printer, as the printer tab would. True when the printer was set.
QCoro::Task<bool> offerDirectPrint(QWidget* parent, AuthProvider& auth, ReceiptPrint done);
