#pragma once

#include "services/invoicing/verificacion.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

// Explains a verification: titled "Facturación electrónica" when the company
// is ready (for the document type, when one is given) or the service could
// not be reached, else "No se puede emitir todavía"; the verification panel
// with its notices and the block reason of that type, scrollable, 460 wide;
// one button "Entendido". Children: "verificacionTitulo",
// "verificacionEntendido".
class VerificacionDialog : public QDialog {
    Q_OBJECT
public:
    VerificacionDialog(const Verificacion& verificacion, QWidget* parent,
                       std::optional<QString> tipoDoc = std::nullopt);

    static QString titulo(const Verificacion& verificacion, const std::optional<QString>& tipoDoc = std::nullopt);
};

// Opens the dialog (open(), awaited) and waits until it is closed.
QCoro::Task<void> mostrarVerificacion(QWidget* context, Verificacion verificacion,
                                      std::optional<QString> tipoDoc = std::nullopt);
