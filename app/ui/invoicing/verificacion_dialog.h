#pragma once

#include "services/invoicing/verificacion.h"

#include <QCoro/QCoroTask>
#include <QDialog>

// Explains a verification: titled "Facturación electrónica" when the company
// is ready or the service could not be reached, else "No se puede emitir
// todavía"; the verification panel with its notices, scrollable, 460 wide;
// one button "Entendido". Children: "verificacionTitulo",
// "verificacionEntendido".
class VerificacionDialog : public QDialog {
    Q_OBJECT
public:
    VerificacionDialog(const Verificacion& verificacion, QWidget* parent);

    static QString titulo(const Verificacion& verificacion);
};

// Opens the dialog (open(), awaited) and waits until it is closed.
QCoro::Task<void> mostrarVerificacion(QWidget* context, Verificacion verificacion);
