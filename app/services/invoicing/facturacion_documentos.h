#pragma once

#include "data/records/company.h"

#include <QDate>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

// What a person filled in the forms of the documents that are not sales
// (credit and debit notes, retention and perception certificates, dispatch
// guides), as typed. The bodies are built from these by CuerposFact
// (nota, retPerc, guia); nothing is checked before
// sending: the invoicing service validates the data.

// A person or company of a document: its document type as chosen ("RUC",
// "DNI", "CE"), number and name.
struct DatosPersona {
    QString tipo = QStringLiteral("RUC");
    QString numero;
    QString nombre;
};

// One line of a note or a guide.
struct DatosLinea {
    QString descripcion;
    QString cantidad = QStringLiteral("1");
    QString precio;
    QString unidad = QStringLiteral("NIU");
};

struct DatosNota {
    QString tipoDoc = QStringLiteral("07"); // "07" credit, "08" debit
    QString docAfectadoTipo = QStringLiteral("01");
    QString serieNumero; // "F001-123"
    QString motivo = QStringLiteral("01");
    QString descripcionMotivo;
    DatosPersona cliente;
    QList<DatosLinea> lineas;
};

struct DatosRetPerc {
    QString clase = QStringLiteral("retencion"); // or "percepcion"
    QString regimen = QStringLiteral("01");
    DatosPersona persona; // tipo "RUC" or "DNI"
    QString docTipo = QStringLiteral("01");
    QString docNumero;
    QDate docFecha;
    QString moneda = QStringLiteral("PEN");
    QString importeTotal;
    QString importe; // paid (retention) or collected (perception)
    QString tipoCambio;
    QDate fechaPago;
    QString observacion;
};

struct DatosGuia {
    DatosPersona destinatario;
    QString motivo = QStringLiteral("01");
    QString modalidad = QStringLiteral("01"); // "01" public, "02" private transport
    QString peso;
    QString bultos;
    QDate fecha;
    QString partidaUbigeo;
    QString partidaDireccion;
    QString llegadaUbigeo;
    QString llegadaDireccion;
    // Public transport.
    QString transportistaRuc;
    QString transportistaNombre;
    QString transportistaMtc;
    // Private transport.
    QString placa;
    QString choferDni;
    QString choferLicencia;
    QString choferNombres;
    QString choferApellidos;
    QList<DatosLinea> lineas;
    QString docRelTipo = QStringLiteral("01");
    QString docRelNumero;
    QString observacion;
};

// The fixed choices of the forms and the rules that read typed values.
namespace DocumentosFact {

struct Opcion {
    QString codigo;
    QString texto;
};

// SUNAT catalogue 09 (credit, "07") or 10 (debit, "08").
QList<Opcion> motivosNota(const QString& tipoNota);
// The reason kept when the note type changes: the chosen code when the new
// table has it, else the new table's first code.
QString motivoTrasCambio(const QString& tipoNota, const QString& codigoActual);
// "retencion": 01 3 %, 02 6 %; "percepcion": 01 2 %, 02 1 %, 03 0.5 %.
QList<Opcion> regimenes(const QString& clase);
QList<Opcion> motivosTraslado();
QList<Opcion> modalidadesTransporte();

// The document type a picked customer takes in a note or a guide ("RUC",
// "DNI" or "CE" as it is, anything else "DNI") and in a certificate ("DNI"
// as it is, anything else "RUC").
QString tipoPersonaNota(const QString& docType);
QString tipoPersonaRetPerc(const QString& docType);

// A typed real number (quantity, weight, exchange rate): "," read as ".";
// a text that is not a number counts as 0.
double numero(const QString& texto);
// A typed unit price: "," read as "."; the decimals typed are kept up to the
// ten the service accepts (0.125 stays 0.125); a text that is not a number
// counts as 0.
double precioUnitario(const QString& texto);
// A typed amount of money in whole cents ("," or "." as the decimal mark,
// halves away from zero); a text that is not an amount counts as 0.
double monto(const QString& texto);
// "yyyy-MM-dd".
QString fecha(const QDate& dia);

} // namespace DocumentosFact
