#pragma once

#include "services/invoicing/facturacion_documentos.h"
#include "ui/invoicing/documento_dialog.h"

class AppDatabase;

class Eleccion;
class LineasEditor;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Nota de crédito / débito": the note type, the document it modifies, the
// reason of the note type's table, the customer and the priced lines.
// Children: "notaTipo", "notaDocAfectado", "notaSerieNumero", "notaMotivo",
// "notaDescripcion", "notaClienteTipo", "notaClienteNumero",
// "notaClienteNombre", "notaElegirCliente", "lineasEditor".
class NotaDialog : public DocumentoDialog {
    Q_OBJECT
public:
    NotaDialog(AppDatabase& db, Company company, QWidget* parent);

    DatosNota datos() const;
    LineasEditor* editor() const { return m_lineas; }
    // Copies a picked customer: its type when RUC, DNI or CE (else DNI), number, name.
    void copiarCliente(const Customer& c);

private:
    void llenarMotivos();

    Eleccion* m_tipo;
    Eleccion* m_docAfectado;
    QLineEdit* m_serieNumero;
    QComboBox* m_motivo;
    QLineEdit* m_descripcion;
    Eleccion* m_clienteTipo;
    QLineEdit* m_clienteNumero;
    QLineEdit* m_clienteNombre;
    LineasEditor* m_lineas;
};
