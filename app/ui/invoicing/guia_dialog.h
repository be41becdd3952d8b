#pragma once

#include "services/invoicing/facturacion_documentos.h"
#include "ui/invoicing/documento_dialog.h"

class AppDatabase;

class Eleccion;
class LineasEditor;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// "Guía de remisión electrónica": the addressee, the reason and mode of
// transport, weight, packages and date, the points of departure and
// arrival, the carrier (public transport) or the vehicle and driver (private
// transport), the goods, a related document and an observation.
// Children: "guiaDestTipo", "guiaDestNumero", "guiaDestNombre",
// "guiaElegirCliente", "guiaMotivo", "guiaModalidad", "guiaPeso",
// "guiaBultos", "guiaFecha", "guiaPartidaUbigeo", "guiaPartidaDireccion",
// "guiaLlegadaUbigeo", "guiaLlegadaDireccion", "guiaPublico" with
// "guiaTransRuc", "guiaTransNombre", "guiaTransMtc"; "guiaPrivado" with
// "guiaPlaca", "guiaChoferDni", "guiaLicencia", "guiaChoferNombres",
// "guiaChoferApellidos"; "lineasEditor", "guiaDocRelTipo", "guiaDocRel",
// "guiaObservacion".
class GuiaDialog : public DocumentoDialog {
    Q_OBJECT
public:
    GuiaDialog(AppDatabase& db, Company company, QWidget* parent);

    DatosGuia datos() const;
    LineasEditor* editor() const { return m_lineas; }
    void copiarCliente(const Customer& c);
    void setFecha(const QDate& fecha);

private:
    void mostrarTransporte();

    Eleccion* m_destTipo;
    QLineEdit* m_destNumero;
    QLineEdit* m_destNombre;
    QComboBox* m_motivo;
    QComboBox* m_modalidad;
    QLineEdit* m_peso;
    QLineEdit* m_bultos;
    QDate m_fecha;
    QPushButton* m_fechaBoton;
    QLineEdit* m_partidaUbigeo;
    QLineEdit* m_partidaDireccion;
    QLineEdit* m_llegadaUbigeo;
    QLineEdit* m_llegadaDireccion;
    QWidget* m_publico;
    QLineEdit* m_transRuc;
    QLineEdit* m_transNombre;
    QLineEdit* m_transMtc;
    QWidget* m_privado;
    QLineEdit* m_placa;
    QLineEdit* m_choferDni;
    QLineEdit* m_licencia;
    QLineEdit* m_choferNombres;
    QLineEdit* m_choferApellidos;
    LineasEditor* m_lineas;
    Eleccion* m_docRelTipo;
    QLineEdit* m_docRel;
    QLineEdit* m_observacion;
};
