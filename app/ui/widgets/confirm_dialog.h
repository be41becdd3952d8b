#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class QDialog;
class QWidget;

// Opens a modal dialog (with open(), never exec()) with the title, the
// message and two buttons, the cancel label ("Cancelar") and the confirm label, and answers true
// only when the confirm button was pressed; Escape or closing the dialog any
// other way answers false. destructive paints the confirm button red.
// The dialog is "confirmDialog", its buttons "confirmButton" and
// "cancelButton"; it deletes itself once answered.
QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString message, QString confirmText,
                                bool destructive = false, QString cancelText = QStringLiteral("Cancelar"));

// Makes a dialog a popup window: a click outside it, like Escape, closes it
// answering QDialog::Rejected. It keeps its place over its parent and gets a
// thin border in place of the title bar.
void closeOnOutsideClick(QDialog* dialog);

// Opens any dialog with open() and waits for its result (QDialog::Accepted,
// QDialog::Rejected or a done() code). A dialog destroyed before it finished
// answers QDialog::Rejected, so the waiting coroutine always resumes.
QCoro::Task<int> openDialog(QDialog* dialog);

// Relays the end of a dialog, or its destruction, as one signal.
class DialogResult : public QObject {
    Q_OBJECT
public:
    explicit DialogResult(QDialog* dialog);

signals:
    void done(int result);
};
