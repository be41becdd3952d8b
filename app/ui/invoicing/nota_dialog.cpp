/*
 * Builds the credit or debit note form and collects its contents into a DatosNota. The note type
 * governs the list of reasons: each change of type makes llenarMotivos() rebuild the combo,
 * carrying the selected reason over through motivoTrasCambio(). A customer chosen with the picker
 * fills the same fields that can be typed by hand. datos() reads the widgets on demand, returning
 * codes for the choices and unparsed text for the rest.
 */
#include "ui/invoicing/nota_dialog.h"

#include "ui/invoicing/eleccion.h"
#include "ui/invoicing/fila.h"

#include <QLabel>
#include "ui/invoicing/lineas_editor.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using DocumentosFact::Opcion;

// Code and label are the same here. The list has to cover whatever tipoPersonaNota() returns,
// because copiarCliente() selects one of these by code.
QList<Opcion> tiposPersona()
{
    return {{QStringLiteral("RUC"), QStringLiteral("RUC")},
            {QStringLiteral("DNI"), QStringLiteral("DNI")},
            {QStringLiteral("CE"), QStringLiteral("CE")}};
}

} // namespace

NotaDialog::NotaDialog(AppDatabase& db, Company company, QWidget* parent)
    : DocumentoDialog(db, QStringLiteral("notaDialog"), QStringLiteral("Nota de crédito / débito"), 620,
                      QStringLiteral("Emitir nota"), std::move(company), parent)
{
    QWidget* c = contenido();
    QVBoxLayout* col = columna();
    const DatosNota inicial;

    m_tipo = new Eleccion(QStringLiteral("notaTipo"),
                          {{QStringLiteral("07"), QStringLiteral("Nota de crédito")},
                           {QStringLiteral("08"), QStringLiteral("Nota de débito")}},
                          inicial.tipoDoc, c);
    col->addWidget(m_tipo);

    col->addWidget(tituloSeccion(QStringLiteral("Comprobante que se modifica"), c));
    m_docAfectado = new Eleccion(QStringLiteral("notaDocAfectado"),
                                 {{QStringLiteral("01"), QStringLiteral("Factura")},
                                  {QStringLiteral("03"), QStringLiteral("Boleta")}},
                                 inicial.docAfectadoTipo, c);
    m_serieNumero = linea(QStringLiteral("notaSerieNumero"), QStringLiteral("Ej. F001-123"));
    col->addWidget(new Fila({{campo(QStringLiteral("Tipo"), m_docAfectado), 1},
                             {campo(QStringLiteral("Serie y número"), m_serieNumero), 1}},
                            c));

    m_motivo = new QComboBox(c);
    m_motivo->setObjectName(QStringLiteral("notaMotivo"));
    col->addWidget(campo(QStringLiteral("Motivo"), m_motivo, c));
    // First fill, with the combo still empty. It needs m_tipo and m_motivo to exist already, which
    // fixes their place in the constructor.
    llenarMotivos();
    // Replaces the reason chosen by the fill with the default of DatosNota.
    m_motivo->setCurrentIndex(m_motivo->findData(inicial.motivo));
    m_descripcion = linea(QStringLiteral("notaDescripcion"));
    col->addWidget(campo(QStringLiteral("Descripción del motivo"), m_descripcion, c));

    col->addWidget(tituloSeccion(QStringLiteral("Cliente (el mismo del comprobante)"), c));
    m_clienteTipo = new Eleccion(QStringLiteral("notaClienteTipo"), tiposPersona(), inicial.cliente.tipo, c);
    m_clienteNumero = linea(QStringLiteral("notaClienteNumero"));
    m_clienteNumero->setInputMethodHints(Qt::ImhDigitsOnly);
    m_clienteNombre = linea(QStringLiteral("notaClienteNombre"));
    auto* elegir = new QPushButton(Theme::icon(QStringLiteral("person_search"), Theme::seed, 18),
                                   QStringLiteral("Elegir cliente"), c);
    elegir->setObjectName(QStringLiteral("notaElegirCliente"));
    // Keeps Enter in a text field from pressing this button, as dialog buttons are auto-default
    // otherwise.
    elegir->setAutoDefault(false);
    col->addWidget(new Fila({{campo(QStringLiteral("Tipo"), m_clienteTipo), 1},
                             {campo(QStringLiteral("Número"), m_clienteNumero), 1}},
                            c));
    col->addWidget(new Fila({{campo(QStringLiteral("Nombre o razón social"), m_clienteNombre), 2},
                             {elegir, 0, true}},
                            c));

    col->addWidget(tituloSeccion(QStringLiteral("Detalle"), c));
    // Passing true gives lines whose third field is the price instead of the unit.
    m_lineas = new LineasEditor(true, c);
    col->addWidget(m_lineas);
    col->addStretch(1);

    // The handler ignores the signal's argument and asks m_tipo again, so it counts on valor()
    // already being the new type when cambiado is emitted.
    connect(m_tipo, &Eleccion::cambiado, this, [this]() { llenarMotivos(); });
    connect(elegir, &QPushButton::clicked, this, [this]() { elegirCliente([this](const Customer& c) { copiarCliente(c); }); });
}

// Rebuilds the reasons for the current note type while trying to keep the selection. An empty code
// means the combo had no selection, as in the constructor's call, and starts from "01"; otherwise
// motivoTrasCambio() says which code to use under the new type.
void NotaDialog::llenarMotivos()
{
    // Must be read before clear(), which drops the items together with their codes.
    const QString actual = m_motivo->currentData().toString();
    const QString tipo = m_tipo->valor();
    const QString codigo = actual.isEmpty() ? QStringLiteral("01") : DocumentosFact::motivoTrasCambio(tipo, actual);
    m_motivo->clear();
    // The visible text is code, dash and description, while the bare code is the item data that
    // findData() and datos() work with.
    for (const Opcion& o : DocumentosFact::motivosNota(tipo))
        m_motivo->addItem(o.codigo + QStringLiteral(" - ") + o.texto, o.codigo);
    // If the code is not in the new list, findData() returns -1 and max(0, -1) = 0 selects the
    // first reason, so a filled combo is not left blank.
    m_motivo->setCurrentIndex(std::max(0, m_motivo->findData(codigo)));
}

// Replaces all three customer fields at once, so no part of an earlier customer remains beside the
// new one.
void NotaDialog::copiarCliente(const Customer& c)
{
    m_clienteTipo->setValor(DocumentosFact::tipoPersonaNota(c.docType));
    m_clienteNumero->setText(c.docNumber);
    m_clienteNombre->setText(c.name);
}

// Takes a snapshot without changing the form. The reason comes from the item data, so it is "01"
// and not the labelled text, and the document number is passed on exactly as typed.
DatosNota NotaDialog::datos() const
{
    DatosNota d;
    d.tipoDoc = m_tipo->valor();
    d.docAfectadoTipo = m_docAfectado->valor();
    d.serieNumero = m_serieNumero->text();
    d.motivo = m_motivo->currentData().toString();
    d.descripcionMotivo = m_descripcion->text();
    d.cliente.tipo = m_clienteTipo->valor();
    d.cliente.numero = m_clienteNumero->text();
    d.cliente.nombre = m_clienteNombre->text();
    d.lineas = m_lineas->lineas();
    return d;
}
