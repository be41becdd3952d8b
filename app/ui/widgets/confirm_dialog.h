#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// Opens a modal dialog (with open(), never exec()) with the title, the
// message and two buttons, "Cancelar" and the confirm label, and answers true
// only when the confirm button was pressed; Escape or closing the dialog any
// other way answers false. destructive paints the confirm button red.
// The dialog is "confirmDialog", its buttons "confirmButton" and
// "cancelButton".
QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString message, QString confirmText,
                                bool destructive = false);
