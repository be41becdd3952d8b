#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

// The button row that ends a small form dialog, right-aligned: "Cancelar",
// a text button that rejects the dialog, then the confirm button, filled and
// the default (Enter presses it). What the confirm button does is left to
// the caller.
struct DialogButtons {
    QPushButton* cancel;
    QPushButton* confirm;
};
DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& confirmText,
                               const QString& cancelName, const QString& confirmName);
