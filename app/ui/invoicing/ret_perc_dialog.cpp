/*
 * Builds one form that serves for both retention and perception certificates and gathers it into a
 * DatosRetPerc. The class is settled once in the constructor and from there selects the title,
 * several labels and the list of regimes. The currency controls whether the exchange rate field
 * shows, and datos() applies the same dollar test to the value it returns. The two dates live in
 * members, with buttons that only display them, so setFechas() updates both sides.
 */
#include "ui/invoicing/ret_perc_dialog.h"

#include "core/dates.h"
#include "ui/invoicing/eleccion.h"
#include "ui/invoicing/fila.h"

#include <QLabel>
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using DocumentosFact::Opcion;

// Any clase other than "percepcion" is treated as retention: an empty string, for instance, gives
// the retention title and m_clase "retencion". The title repeats the comparison on the parameter
// because the base class is built before m_clase exists.
RetPercDialog::RetPercDialog(AppDatabase& db, QString clase, Company company, QWidget* parent)
    : DocumentoDialog(db, QStringLiteral("retPercDialog"),
                      clase == QLatin1String("percepcion") ? QStringLiteral("Comprobante de percepción")
                                                            : QStringLiteral("Comprobante de retención"),
                      560, QStringLiteral("Emitir"), std::move(company), parent),
      m_clase(clase == QLatin1String("percepcion") ? QStringLiteral("percepcion") : QStringLiteral("retencion")),
      m_docFecha(QDate::currentDate()), m_fechaPago(QDate::currentDate())
{
    // Tests the normalised member, so the labels below agree with the stored class and the title.
    const bool percepcion = m_clase == QLatin1String("percepcion");
    QWidget* c = contenido();
    QVBoxLayout* col = columna();
    const DatosRetPerc inicial;

    col->addWidget(tituloSeccion(percepcion ? QStringLiteral("Cliente (a quien se percibe)")
                                            : QStringLiteral("Proveedor (a quien se retiene)"),
                                 c));
    // Only two types are offered here, which is why copiarCliente() uses tipoPersonaRetPerc()
    // instead of the mapping used for notes.
    m_tipo = new Eleccion(QStringLiteral("rpTipo"),
                          {{QStringLiteral("RUC"), QStringLiteral("RUC")}, {QStringLiteral("DNI"), QStringLiteral("DNI")}},
                          inicial.persona.tipo, c);
    m_numero = linea(QStringLiteral("rpNumero"));
    m_numero->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(new Fila({{campo(QStringLiteral("Tipo"), m_tipo), 1}, {campo(QStringLiteral("Número"), m_numero), 1}}, c));
    m_nombre = linea(QStringLiteral("rpNombre"));
    auto* elegir = new QPushButton(Theme::icon(QStringLiteral("person_search"), Theme::seed, 18),
                                   QStringLiteral("Elegir cliente"), c);
    elegir->setObjectName(QStringLiteral("rpElegirCliente"));
    // Stops Enter in a text field from triggering the customer picker.
    elegir->setAutoDefault(false);
    col->addWidget(new Fila({{campo(QStringLiteral("Razón social"), m_nombre), 2}, {elegir, 0, true}}, c));

    m_regimen = new QComboBox(c);
    m_regimen->setObjectName(QStringLiteral("rpRegimen"));
    // The regimes depend on the class. The code is stored as item data, so datos() returns it
    // without the description shown beside it.
    for (const Opcion& o : DocumentosFact::regimenes(m_clase))
        m_regimen->addItem(o.codigo + QStringLiteral(" - ") + o.texto, o.codigo);
    m_regimen->setCurrentIndex(m_regimen->findData(inicial.regimen));
    col->addWidget(campo(QStringLiteral("Régimen"), m_regimen, c));

    col->addWidget(tituloSeccion(QStringLiteral("Comprobante relacionado"), c));
    m_docTipo = new Eleccion(QStringLiteral("rpDocTipo"),
                             {{QStringLiteral("01"), QStringLiteral("Factura")},
                              {QStringLiteral("03"), QStringLiteral("Boleta")}},
                             inicial.docTipo, c);
    m_docNumero = linea(QStringLiteral("rpDocNumero"), QStringLiteral("Ej. F001-123"));
    // The prefix is empty, so the button shows a bare date and the tooltip below is what tells the
    // user which date it is. It receives the address of m_docFecha, which datos() later reads.
    m_docFechaBoton = botonFecha(QStringLiteral("rpDocFecha"), &m_docFecha, QString());
    m_docFechaBoton->setToolTip(QStringLiteral("Fecha del comprobante relacionado"));
    col->addWidget(new Fila({{campo(QStringLiteral("Tipo"), m_docTipo), 1},
                             {campo(QStringLiteral("Número"), m_docNumero), 1},
                             {m_docFechaBoton, 0, true}},
                            c));

    m_moneda = new Eleccion(QStringLiteral("rpMoneda"),
                            {{QStringLiteral("PEN"), QStringLiteral("Soles")},
                             {QStringLiteral("USD"), QStringLiteral("Dólares")}},
                            inicial.moneda, c);
    col->addWidget(m_moneda);
    m_importeTotal = linea(QStringLiteral("rpImporteTotal"));
    m_importeTotal->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_importe = linea(QStringLiteral("rpImporte"));
    m_importe->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(new Fila({{campo(QStringLiteral("Importe total del comprobante"), m_importeTotal), 1},
                             {campo(percepcion ? QStringLiteral("Importe cobrado") : QStringLiteral("Importe pagado"),
                                    m_importe),
                              1}},
                            c));
    m_tipoCambio = linea(QStringLiteral("rpTipoCambio"));
    m_tipoCambio->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The whole field is kept, not just the line edit, so that label and control are hidden
    // together.
    m_tipoCambioCampo = campo(QStringLiteral("Tipo de cambio (soles por dólar)"), m_tipoCambio, c);
    // An explicit hide survives the dialog being shown. The field appears only through the
    // currency handler below, so this relies on the form not starting in dollars.
    m_tipoCambioCampo->setVisible(false);
    col->addWidget(m_tipoCambioCampo);

    // Kept in a member because setFechas() has to rebuild the button text with the same wording.
    m_prefijoPago = percepcion ? QStringLiteral("Fecha de cobro: ") : QStringLiteral("Fecha de pago: ");
    m_fechaPagoBoton = botonFecha(QStringLiteral("rpFechaPago"), &m_fechaPago, m_prefijoPago);
    // Left alignment lets the button keep its natural width instead of stretching across the
    // column.
    col->addWidget(m_fechaPagoBoton, 0, Qt::AlignLeft);

    m_observacion = linea(QStringLiteral("rpObservacion"));
    col->addWidget(campo(QStringLiteral("Observación (opcional)"), m_observacion, c));
    col->addStretch(1);

    // The signal passes the new currency code: "USD" shows the rate and any other code hides it.
    // The typed rate is not erased.
    connect(m_moneda, &Eleccion::cambiado, this,
            [this](const QString& codigo) { m_tipoCambioCampo->setVisible(codigo == QLatin1String("USD")); });
    connect(elegir, &QPushButton::clicked, this,
            [this]() { elegirCliente([this](const Customer& c) { copiarCliente(c); }); });
}

bool RetPercDialog::tipoCambioVisible() const
{
    // Uses isHidden() and not isVisible(), since the latter is false for every child while the
    // dialog itself is not on screen. This way the answer reflects the currency choice even before
    // opening.
    return !m_tipoCambioCampo->isHidden();
}

// Overwrites the person's type, number and name; the related document and the amounts are
// untouched.
void RetPercDialog::copiarCliente(const Customer& c)
{
    m_tipo->setValor(DocumentosFact::tipoPersonaRetPerc(c.docType));
    m_numero->setText(c.docNumber);
    m_nombre->setText(c.name);
}

// Sets members and button texts as a pair, since datos() reads the former and the user sees the
// latter. The range of the dates is not checked here.
void RetPercDialog::setFechas(const QDate& documento, const QDate& pago)
{
    m_docFecha = documento;
    m_fechaPago = pago;
    m_docFechaBoton->setText(QString() + Dates::shortDate(documento.startOfDay()));
    m_fechaPagoBoton->setText(m_prefijoPago + Dates::shortDate(pago.startOfDay()));
}

// Amounts and the rate are returned as typed strings, not numbers, and the dates come from the
// members and not from the button labels.
DatosRetPerc RetPercDialog::datos() const
{
    DatosRetPerc d;
    d.clase = m_clase;
    d.regimen = m_regimen->currentData().toString();
    d.persona.tipo = m_tipo->valor();
    d.persona.numero = m_numero->text();
    d.persona.nombre = m_nombre->text();
    d.docTipo = m_docTipo->valor();
    d.docNumero = m_docNumero->text();
    d.docFecha = m_docFecha;
    d.moneda = m_moneda->valor();
    d.importeTotal = m_importeTotal->text();
    d.importe = m_importe->text();
    // Drops a rate left over in the hidden field: after typing 3.75 under USD and switching to
    // PEN, tipoCambio is empty, and switching back to USD returns 3.75 again.
    d.tipoCambio = m_moneda->valor() == QLatin1String("USD") ? m_tipoCambio->text() : QString();
    d.fechaPago = m_fechaPago;
    d.observacion = m_observacion->text();
    return d;
}
