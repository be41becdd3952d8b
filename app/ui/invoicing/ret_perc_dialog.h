#pragma once

#include "services/invoicing/facturacion_documentos.h"
#include "ui/invoicing/documento_dialog.h"

class AppDatabase;

class Eleccion;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// "Comprobante de retención" or "Comprobante de percepción": the supplier
// (retention) or customer (perception), the regime, the related document,
// the currency and amounts, the exchange rate for dollars, the payment or
// collection date and an observation.
// Children: "rpTipo", "rpNumero", "rpNombre", "rpElegirCliente",
// "rpRegimen", "rpDocTipo", "rpDocNumero", "rpDocFecha", "rpMoneda",
// "rpImporteTotal", "rpImporte", "rpTipoCambio", "rpFechaPago",
// "rpObservacion".
class RetPercDialog : public DocumentoDialog {
    Q_OBJECT
public:
    // clase: "retencion" or "percepcion".
    RetPercDialog(AppDatabase& db, QString clase, Company company, QWidget* parent);

    QString clase() const { return m_clase; }
    DatosRetPerc datos() const;
    // Copies a picked customer: DNI when its type is DNI, else RUC; number, name.
    void copiarCliente(const Customer& c);
    // Sets the dates as if picked (for tests and the picker).
    void setFechas(const QDate& documento, const QDate& pago);
    bool tipoCambioVisible() const;

private:
    QString m_clase;
    Eleccion* m_tipo;
    QLineEdit* m_numero;
    QLineEdit* m_nombre;
    QComboBox* m_regimen;
    Eleccion* m_docTipo;
    QLineEdit* m_docNumero;
    QDate m_docFecha;
    QPushButton* m_docFechaBoton;
    Eleccion* m_moneda;
    QLineEdit* m_importeTotal;
    QLineEdit* m_importe;
    QWidget* m_tipoCambioCampo;
    QLineEdit* m_tipoCambio;
    QDate m_fechaPago;
    QPushButton* m_fechaPagoBoton;
    QString m_prefijoPago;
    QLineEdit* m_observacion;
};
