/*
 * Builds the form for an electronic dispatch guide and turns what was entered into a DatosGuia.
 * The constructor stacks the sections in the column supplied by the base dialog and takes its
 * starting choices from a default-built DatosGuia. The transport mode combo decides which of two
 * panels shows, the carrier or the vehicle and driver. A picked customer arrives through
 * copiarCliente(), and setFecha() replaces the transfer date from code. datos() reads the widgets
 * and m_fecha afresh on each call and hands texts over as typed, so it can run at any time after
 * construction.
 */
#include "ui/invoicing/guia_dialog.h"

#include "core/dates.h"
#include "ui/invoicing/eleccion.h"
#include "ui/invoicing/fila.h"

#include <QLabel>
#include "ui/invoicing/lineas_editor.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using DocumentosFact::Opcion;

namespace {

// At most n digits.
void soloDigitos(QLineEdit* e, int n)
{
    // The length limit also truncates text set from code, which a validator does not filter.
    e->setMaxLength(n);
    // The hint just picks a numeric on-screen keyboard; the validator below is what rejects typed
    // letters.
    e->setInputMethodHints(Qt::ImhDigitsOnly);
    // With n = 6 the pattern is [0-9]{0,6}, so "1501" and an empty field are acceptable too: a
    // full length is not enforced here. The line edit does not own its validator, hence e as
    // parent to delete it.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), e));
}

// Each item shows its text and carries its code as item data, so callers read currentData() and
// never depend on the wording.
QComboBox* combo(const QString& name, const QList<Opcion>& opciones, const QString& inicial, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const Opcion& o : opciones)
        c->addItem(o.texto, o.codigo);
    // findData() gives -1 for a code that is not in the list, which leaves the combo with no
    // selection and an empty currentData().
    c->setCurrentIndex(c->findData(inicial));
    return c;
}

} // namespace

GuiaDialog::GuiaDialog(AppDatabase& db, Company company, QWidget* parent)
    : DocumentoDialog(db, QStringLiteral("guiaDialog"), QStringLiteral("Guía de remisión electrónica"), 620,
                      QStringLiteral("Emitir guía"), std::move(company), parent),
      m_fecha(QDate::currentDate())
{
    QWidget* c = contenido();
    QVBoxLayout* col = columna();
    // Source of the form's preselected codes, so the defaults stay defined in DatosGuia alone.
    const DatosGuia inicial;

    col->addWidget(tituloSeccion(QStringLiteral("Destinatario"), c));
    m_destTipo = new Eleccion(QStringLiteral("guiaDestTipo"),
                              {{QStringLiteral("RUC"), QStringLiteral("RUC")},
                               {QStringLiteral("DNI"), QStringLiteral("DNI")},
                               {QStringLiteral("CE"), QStringLiteral("CE")}},
                              inicial.destinatario.tipo, c);
    m_destNumero = linea(QStringLiteral("guiaDestNumero"));
    // Just a keyboard hint: unlike the fields set up by soloDigitos(), this one still takes
    // letters.
    m_destNumero->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(new Fila({{campo(QStringLiteral("Tipo"), m_destTipo), 1},
                             {campo(QStringLiteral("Número"), m_destNumero), 1}},
                            c));
    m_destNombre = linea(QStringLiteral("guiaDestNombre"));
    auto* elegir = new QPushButton(Theme::icon(QStringLiteral("person_search"), Theme::seed, 18),
                                   QStringLiteral("Elegir de mis clientes"), c);
    elegir->setObjectName(QStringLiteral("guiaElegirCliente"));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a text field
    // could then open the customer picker.
    elegir->setAutoDefault(false);
    // A button does not count towards Fila's limit of two items, so this row has one counted item
    // and stays side by side at any width.
    col->addWidget(new Fila({{campo(QStringLiteral("Nombre o razón social"), m_destNombre), 2}, {elegir, 0, true}}, c));

    m_motivo = combo(QStringLiteral("guiaMotivo"), DocumentosFact::motivosTraslado(), inicial.motivo, c);
    m_modalidad =
        combo(QStringLiteral("guiaModalidad"), DocumentosFact::modalidadesTransporte(), inicial.modalidad, c);
    col->addWidget(new Fila({{campo(QStringLiteral("Motivo del traslado"), m_motivo), 1},
                             {campo(QStringLiteral("Modalidad de transporte"), m_modalidad), 1}},
                            c));

    m_peso = linea(QStringLiteral("guiaPeso"));
    m_peso->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_bultos = linea(QStringLiteral("guiaBultos"));
    m_bultos->setInputMethodHints(Qt::ImhDigitsOnly);
    // The button gets the address of m_fecha, not a copy, so the member must outlive it. The
    // prefix has to match the one in setFecha(), or the label would change its wording after a
    // date is set.
    m_fechaBoton = botonFecha(QStringLiteral("guiaFecha"), &m_fecha, QStringLiteral("Traslado: "));
    col->addWidget(new Fila({{campo(QStringLiteral("Peso total (kg)"), m_peso), 1},
                             {campo(QStringLiteral("N° de bultos"), m_bultos), 1},
                             {m_fechaBoton, 0, true}},
                            c));

    col->addWidget(tituloSeccion(QStringLiteral("Punto de partida y de llegada"), c));
    m_partidaUbigeo = linea(QStringLiteral("guiaPartidaUbigeo"));
    soloDigitos(m_partidaUbigeo, 6);
    m_partidaDireccion = linea(QStringLiteral("guiaPartidaDireccion"));
    // Read from the inherited m_company because the company parameter was already moved into the
    // base class. This is only a starting value that the user can overwrite.
    m_partidaDireccion->setText(m_company.address);
    // Factors 1 and 3 give the address about three quarters of the row and the short code the
    // rest.
    col->addWidget(new Fila({{campo(QStringLiteral("Ubigeo"), m_partidaUbigeo), 1},
                             {campo(QStringLiteral("Dirección de partida"), m_partidaDireccion), 3}},
                            c));
    m_llegadaUbigeo = linea(QStringLiteral("guiaLlegadaUbigeo"));
    soloDigitos(m_llegadaUbigeo, 6);
    m_llegadaDireccion = linea(QStringLiteral("guiaLlegadaDireccion"));
    col->addWidget(new Fila({{campo(QStringLiteral("Ubigeo"), m_llegadaUbigeo), 1},
                             {campo(QStringLiteral("Dirección de llegada"), m_llegadaDireccion), 3}},
                            c));

    // Public transport: the carrier.
    m_publico = new QWidget(c);
    m_publico->setObjectName(QStringLiteral("guiaPublico"));
    auto* pub = new QVBoxLayout(m_publico);
    // Zero margins keep the panel's rows flush with the rows that sit directly in the column.
    pub->setContentsMargins(0, 0, 0, 0);
    pub->setSpacing(8);
    pub->addWidget(tituloSeccion(QStringLiteral("Empresa de transporte"), m_publico));
    m_transRuc = new QLineEdit(m_publico);
    m_transRuc->setObjectName(QStringLiteral("guiaTransRuc"));
    soloDigitos(m_transRuc, 11);
    m_transNombre = new QLineEdit(m_publico);
    m_transNombre->setObjectName(QStringLiteral("guiaTransNombre"));
    m_transMtc = new QLineEdit(m_publico);
    m_transMtc->setObjectName(QStringLiteral("guiaTransMtc"));
    // Three counted fields, so this row does stack when narrower than 460, unlike the two-field
    // rows.
    pub->addWidget(new Fila({{campo(QStringLiteral("RUC"), m_transRuc), 1},
                             {campo(QStringLiteral("Razón social"), m_transNombre), 2},
                             {campo(QStringLiteral("N° registro MTC"), m_transMtc), 1}},
                            m_publico));
    // Both transport panels stay in the column permanently; a hidden widget takes no room in a
    // layout, so switching needs no rebuilding.
    col->addWidget(m_publico);

    // Private transport: the vehicle and its driver.
    m_privado = new QWidget(c);
    m_privado->setObjectName(QStringLiteral("guiaPrivado"));
    auto* pri = new QVBoxLayout(m_privado);
    pri->setContentsMargins(0, 0, 0, 0);
    pri->setSpacing(8);
    pri->addWidget(tituloSeccion(QStringLiteral("Vehículo y conductor"), m_privado));
    m_placa = new QLineEdit(m_privado);
    m_placa->setObjectName(QStringLiteral("guiaPlaca"));
    m_choferDni = new QLineEdit(m_privado);
    m_choferDni->setObjectName(QStringLiteral("guiaChoferDni"));
    soloDigitos(m_choferDni, 8);
    m_licencia = new QLineEdit(m_privado);
    m_licencia->setObjectName(QStringLiteral("guiaLicencia"));
    pri->addWidget(new Fila({{campo(QStringLiteral("Placa"), m_placa), 1},
                             {campo(QStringLiteral("DNI conductor"), m_choferDni), 1},
                             {campo(QStringLiteral("N° licencia"), m_licencia), 1}},
                            m_privado));
    m_choferNombres = new QLineEdit(m_privado);
    m_choferNombres->setObjectName(QStringLiteral("guiaChoferNombres"));
    m_choferApellidos = new QLineEdit(m_privado);
    m_choferApellidos->setObjectName(QStringLiteral("guiaChoferApellidos"));
    pri->addWidget(new Fila({{campo(QStringLiteral("Nombres"), m_choferNombres), 1},
                             {campo(QStringLiteral("Apellidos"), m_choferApellidos), 1}},
                            m_privado));
    col->addWidget(m_privado);

    col->addWidget(tituloSeccion(QStringLiteral("Bienes a trasladar"), c));
    // Passing false gives lines without a price, whose third field is the unit.
    m_lineas = new LineasEditor(false, c);
    col->addWidget(m_lineas);

    m_docRelTipo = new Eleccion(QStringLiteral("guiaDocRelTipo"),
                                {{QStringLiteral("01"), QStringLiteral("Factura")},
                                 {QStringLiteral("03"), QStringLiteral("Boleta")}},
                                inicial.docRelTipo, c);
    m_docRel = linea(QStringLiteral("guiaDocRel"), QStringLiteral("Ej. F001-123"));
    col->addWidget(new Fila({{campo(QStringLiteral("Documento"), m_docRelTipo), 1},
                             {campo(QStringLiteral("Documento relacionado (opcional)"), m_docRel), 1}},
                            c));
    m_observacion = linea(QStringLiteral("guiaObservacion"));
    col->addWidget(campo(QStringLiteral("Observación (opcional)"), m_observacion, c));
    col->addStretch(1);

    // Connected after the combo got its initial code, so that first selection does not reach this
    // handler and the explicit call at the end of the constructor is needed.
    connect(m_modalidad, &QComboBox::currentIndexChanged, this, [this]() { mostrarTransporte(); });
    connect(elegir, &QPushButton::clicked, this,
            [this]() { elegirCliente([this](const Customer& c) { copiarCliente(c); }); });
    // Must come after both panels exist, since it dereferences them. Without it both would show
    // until the mode is changed.
    mostrarTransporte();
}

// Only code "02" shows the vehicle and driver; any other value, including no selection, shows the
// carrier. Exactly one panel is therefore left unhidden. Hiding a panel does not clear its fields,
// so switching back brings the typed text up again.
void GuiaDialog::mostrarTransporte()
{
    const bool privado = m_modalidad->currentData().toString() == QLatin1String("02");
    m_publico->setVisible(!privado);
    m_privado->setVisible(privado);
}

// Overwrites type, number and name, whatever was typed before. The type goes through
// tipoPersonaNota() so that it becomes one of the choices offered, and the arrival address is left
// alone.
void GuiaDialog::copiarCliente(const Customer& c)
{
    m_destTipo->setValor(DocumentosFact::tipoPersonaNota(c.docType));
    m_destNumero->setText(c.docNumber);
    m_destNombre->setText(c.name);
}

// Changes the member and the label together: datos() reads m_fecha while the user sees only the
// button, so updating one alone would make them disagree. startOfDay() is there because the date
// is formatted from a date-time.
void GuiaDialog::setFecha(const QDate& fecha)
{
    m_fecha = fecha;
    m_fechaBoton->setText(QStringLiteral("Traslado: ") + Dates::shortDate(fecha.startOfDay()));
}

// Choices are returned as codes and amounts such as weight and packages as strings, so parsing and
// validation fall to the caller.
DatosGuia GuiaDialog::datos() const
{
    DatosGuia d;
    d.destinatario.tipo = m_destTipo->valor();
    d.destinatario.numero = m_destNumero->text();
    d.destinatario.nombre = m_destNombre->text();
    d.motivo = m_motivo->currentData().toString();
    d.modalidad = m_modalidad->currentData().toString();
    d.peso = m_peso->text();
    d.bultos = m_bultos->text();
    d.fecha = m_fecha;
    d.partidaUbigeo = m_partidaUbigeo->text();
    d.partidaDireccion = m_partidaDireccion->text();
    d.llegadaUbigeo = m_llegadaUbigeo->text();
    d.llegadaDireccion = m_llegadaDireccion->text();
    // Carrier and vehicle data are both copied whatever the mode, including text left in the
    // hidden panel; a consumer has to look at modalidad to know which group applies.
    d.transportistaRuc = m_transRuc->text();
    d.transportistaNombre = m_transNombre->text();
    d.transportistaMtc = m_transMtc->text();
    d.placa = m_placa->text();
    d.choferDni = m_choferDni->text();
    d.choferLicencia = m_licencia->text();
    d.choferNombres = m_choferNombres->text();
    d.choferApellidos = m_choferApellidos->text();
    d.lineas = m_lineas->lineas();
    d.docRelTipo = m_docRelTipo->valor();
    d.docRelNumero = m_docRel->text();
    d.observacion = m_observacion->text();
    return d;
}
