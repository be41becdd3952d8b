/*
 * Builds the settings form of the invoicing service and runs its actions as coroutines. The
 * constructor lays out the fields and starts _load, which fills them from the stored connection
 * and the service's configuration. m_config keeps the last configuration received; refrescar
 * derives chips, hints, error and enabled state from it and from the flags, so actions change
 * state first and call refrescar after. m_busy admits one button action at a time, mostly through
 * _run, while the RUC lookup has its own flag. The tab can be destroyed during a wait, so a
 * QPointer is checked before its widgets are touched again.
 */
#include "ui/invoicing/facturacion_tab.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/file_dialogs.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/facturacion_service.h"
#include "services/invoicing/json_text.h"
#include "services/lookup/consulta_doc.h"
#include "state/auth_provider.h"
#include "ui/invoicing/eleccion.h"
#include "ui/invoicing/fila.h"
#include "ui/invoicing/system_file_dialog.h"
#include "ui/invoicing/verificacion_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/status_chip.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using ojson = nlohmann::ordered_json;

// Bound by reference, so the theme's values are read when they are used and not copied during
// static initialisation.
const QColor& kGreen = Theme::statusOk;
const QColor& kGrey = Theme::statusNeutral;
const QColor& kBlue = Theme::statusInfo;
const QColor& kDeepOrange = Theme::tagDeepOrange;
const QColor& kOrange = Theme::statusPending;

// The service tells whether the company can emit; whether emission is
// switched on here is the tab's to say, so that a working connection is not
// read as "ready" while nothing would be emitted.
Verificacion conHabilitacion(Verificacion v, const FactConfig& config)
{
    // Without a connection the result passes unchanged, because the missing connection is the
    // problem to show first. Otherwise a result with listo true and habilitado false leaves here
    // with listo false and one more entry in problemas. The parameter is a copy, so the caller's
    // result keeps what the service said.
    if (!config.habilitado && !v.sinConexion) {
        v.listo = false;
        v.problemas.append(ProblemaFact{QStringLiteral("no_habilitada"),
                                        QStringLiteral("Falta habilitar la facturación electrónica"),
                                        QStringLiteral("Active «Habilitar facturación electrónica», junto al estado "
                                                       "de la conexión, para emitir boletas y facturas al cobrar.")});
    }
    return v;
}

// A PKCS#12 file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxCertificado = 1024 * 1024;

// nlohmann's JSON holds its strings as UTF-8, which is what toStdString produces, so accented
// names reach the body intact.
std::string s(const QString& text)
{
    return text.toStdString();
}

QLineEdit* campoTexto(const QString& name, QWidget* parent, const QString& hint = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    return e;
}

// Password echo hides the text, and the hints ask on-screen keyboards not to remember, predict or
// capitalise it; a capital added by the keyboard would change the secret without being seen.
QLineEdit* campoSecreto(const QString& name, QWidget* parent)
{
    QLineEdit* e = campoTexto(name, parent);
    e->setEchoMode(QLineEdit::Password);
    e->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return e;
}

// Accepts from zero to n digits, so a half-typed number stays editable; whether it is complete is
// for the caller to check. With n = 11 the pattern is [0-9]{0,11}. The validator belongs to the
// field and is deleted with it.
void soloDigitos(QLineEdit* e, int n)
{
    e->setMaxLength(n);
    e->setInputMethodHints(Qt::ImhDigitsOnly);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), e));
}

QLabel* nota(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    Theme::setTextRole(l, Theme::TextRole::caption);
    return l;
}

// A switch: a rounded track with a knob, then its text.
class Interruptor : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    // The 12 is the gap paintEvent leaves between track and text, so the two must change together.
    // The height is at least 22 + 4 = 26, which leaves room for the focus ring around the track.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return QSize(kTrackW + 12 + fm.horizontalAdvance(text()), std::max(kTrackH + 4, fm.height() + 4));
    }
    // The same as the preferred size, so a layout does not squeeze the switch below it.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The default hit area follows the style's own indicator and label, which are not drawn here.
    // The whole rectangle reacts instead, track and text alike.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // The base class paints nothing here, so each state the user must see, checked, disabled or
    // focused, has to be drawn by this method.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(1, (height() - kTrackH) / 2.0, kTrackW, kTrackH);
        QColor on = Theme::seed;
        QColor off(0xD1, 0xD5, 0xDB);
        if (!isEnabled()) {
            on.setAlphaF(0.4f);
            off.setAlphaF(0.6f);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? on : off);
        p.drawRoundedRect(track, kTrackH / 2.0, kTrackH / 2.0);
        // The knob is 22 - 6 = 16 wide, with 3 free on each side. The track runs from x = 1 to 41,
        // so the knob starts at 1 + 3 = 4 when off and at 41 - 16 - 3 = 22 when on.
        const qreal d = kTrackH - 6;
        const qreal x = isChecked() ? track.right() - d - 3 : track.left() + 3;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, track.top() + 3, d, d));
        if (hasFocus()) {
            p.setPen(QPen(Theme::seed, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), kTrackH / 2.0 + 1, kTrackH / 2.0 + 1);
        }
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(isEnabled() ? Theme::text : Theme::mutedText);
        p.drawText(QRect(kTrackW + 12, 0, width() - kTrackW - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr int kTrackW = 40;
    static constexpr int kTrackH = 22;
};

// The password of a certificate file; none when cancelled.
QCoro::Task<std::optional<QString>> pedirClave(QWidget* owner)
{
    // The dialog is a child of the owner and is deleted with it, possibly while the answer is
    // awaited; the guarded pointer then becomes null.
    QPointer<QDialog> dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("certClaveDialog"));
    dialog->setWindowTitle(QStringLiteral("Clave del certificado"));
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Clave del certificado"), dialog);
    Theme::setClass(title, QStringLiteral("title"));
    column->addWidget(title);
    QLineEdit* clave = campoSecreto(QStringLiteral("certClave"), dialog);
    clave->setMinimumWidth(dialogWidth(owner, 360));
    column->addWidget(campo(QStringLiteral("Clave (contraseña) del archivo .pfx"), clave, dialog));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("certCancelar"));
    // QDialog may otherwise make its first push button, here the cancelling one, the default for
    // Enter. Enter is connected to accept through the field's returnPressed below.
    cancel->setAutoDefault(false);
    Theme::setClass(cancel, QStringLiteral("text"));
    auto* cargar = new QPushButton(QStringLiteral("Cargar"), dialog);
    cargar->setObjectName(QStringLiteral("certCargar"));
    cargar->setAutoDefault(false);
    Theme::setClass(cargar, QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(cargar);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(cargar, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(clave, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    clave->setFocus();
    const int result = co_await openDialog(dialog.data());
    std::optional<QString> answer;
    // If the dialog is gone the answer stays empty, just as when it is cancelled. Accepting with a
    // blank field is different: it returns an empty string, which the caller takes as a password.
    // The text is taken before the field is cleared.
    if (dialog) {
        if (result == QDialog::Accepted)
            answer = clave->text();
        clave->clear();
        dialog->deleteLater();
    }
    co_return answer;
}

} // namespace

// The widgets come first, then the connections, then a refrescar that puts the initial state on
// the screen, and _load last. refrescar touches nearly every member widget, so neither it nor a
// signal that leads to it may run before they exist.
FacturacionTab::FacturacionTab(AuthProvider& auth, FacturacionService& facturacion, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_facturacion(facturacion)
{
    SystemFileDialog::install();
    setObjectName(QStringLiteral("facturacionTab"));

    m_stack = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    auto* cargando = new QWidget(m_stack);
    cargando->setObjectName(QStringLiteral("factCargando"));
    auto* cl = new QVBoxLayout(cargando);
    cl->addWidget(new Spinner(32, Theme::seed, cargando), 0, Qt::AlignCenter);
    // Page 0 of the stack. refrescar selects pages by number, 0 while loading and 1 for the form,
    // so this one must be added before the scroll area.
    m_stack->addWidget(cargando);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 24, 24, 24);
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("factCard"));
    Theme::setClass(card, QStringLiteral("card"));
    // Left, at the width of the other settings cards.
    card->setMaximumWidth(620);
    auto* row = new QHBoxLayout();
    row->addWidget(card, 1);
    // With factor 0 against the card's 1, this spacer yields to the card and takes up only what
    // remains once the card has reached 620, which keeps the card at the left.
    row->addStretch(0);
    contentColumn->addLayout(row);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);
    // The card takes the free width up to its maximum.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->setMinimumWidth(280);

    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);

    // 1-4. The connection.
    auto* titulo = new QLabel(QStringLiteral("Servicio de facturación electrónica"), card);
    Theme::setTextRole(titulo, Theme::TextRole::heading);
    col->addWidget(titulo);
    col->addWidget(nota(QStringLiteral("Su proveedor de facturación electrónica (OSE o PSE) le entrega una ruta y un "
                                       "token. Con eso la app "
                                       "envía los comprobantes para su emisión ante SUNAT."),
                        card));
    m_ruta = campoTexto(QStringLiteral("factRuta"), card, QStringLiteral("https://facturacion.su-proveedor.pe/api/empresa"));
    col->addWidget(campo(QStringLiteral("Ruta"), m_ruta, card));
    m_rutaAviso = new QLabel(QStringLiteral("Esta dirección usa http sin cifrar: el token y los datos viajarían sin "
                                            "protección. Use la dirección https de su proveedor."),
                             card);
    m_rutaAviso->setObjectName(QStringLiteral("factRutaAviso"));
    m_rutaAviso->setWordWrap(true);
    m_rutaAviso->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(kDeepOrange.name()));
    m_rutaAviso->setVisible(false);
    col->addWidget(m_rutaAviso);
    m_token = campoSecreto(QStringLiteral("factToken"), card);
    col->addWidget(campo(QStringLiteral("Token"), m_token, card));
    m_conectar = new QPushButton(Theme::icon(QStringLiteral("link"), Theme::seed, 20),
                                 QStringLiteral("Guardar y probar conexión"), card);
    m_conectar->setObjectName(QStringLiteral("factConectar"));
    col->addWidget(m_conectar, 0, Qt::AlignLeft);

    // 5-6. State and environment.
    col->addWidget(divisor(card));
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    m_chipHabilitada = new StatusChip(QStringLiteral("No habilitada"), kGrey, QString(), card);
    m_chipHabilitada->setObjectName(QStringLiteral("factChipHabilitada"));
    m_chipAmbiente = new StatusChip(QStringLiteral("Modo de prueba"), kBlue, QString(), card);
    m_chipAmbiente->setObjectName(QStringLiteral("factChipAmbiente"));
    chips->addWidget(m_chipHabilitada);
    chips->addWidget(m_chipAmbiente);
    chips->addStretch(1);
    col->addLayout(chips);
    // The switch sits by the state it changes.
    m_habilitar = new Interruptor(QStringLiteral("Habilitar facturación electrónica"), card);
    m_habilitar->setObjectName(QStringLiteral("factHabilitar"));
    m_habilitar->setCursor(Qt::PointingHandCursor);
    col->addWidget(m_habilitar);
    m_habilitarSub = nota(QString(), card);
    m_habilitarSub->setObjectName(QStringLiteral("factHabilitarSub"));
    col->addWidget(m_habilitarSub);
    // The first text of each pair is the value, the second the label. refrescar compares the value
    // with "produccion" and _guardar sends it to the service, so a key changed here must change
    // there too.
    m_ambiente = new Eleccion(QStringLiteral("factAmbiente"),
                              {{QStringLiteral("demo"), QStringLiteral("Prueba (no envía nada real a SUNAT)")},
                               {QStringLiteral("produccion"), QStringLiteral("Producción (comprobantes con valor fiscal)")}},
                              QStringLiteral("demo"), card);
    col->addWidget(campo(QStringLiteral("Ambiente"), m_ambiente, card));

    // 7-10. The company's fiscal data.
    m_ruc = campoTexto(QStringLiteral("factRuc"), card);
    soloDigitos(m_ruc, 11);
    m_buscarRuc = m_ruc->addAction(Theme::icon(QStringLiteral("search"), Theme::seed, 20), QLineEdit::TrailingPosition);
    m_buscarRuc->setObjectName(QStringLiteral("factBuscarRuc"));
    m_buscarRuc->setToolTip(QStringLiteral("Buscar en SUNAT"));
    m_razonSocial = campoTexto(QStringLiteral("factRazonSocial"), card);
    col->addWidget(new Fila({{campo(QStringLiteral("RUC"), m_ruc), 1},
                             {campo(QStringLiteral("Razón social (como figura en SUNAT)"), m_razonSocial), 2}},
                            card));
    m_nombreComercial = campoTexto(QStringLiteral("factNombreComercial"), card);
    col->addWidget(campo(QStringLiteral("Nombre comercial (opcional)"), m_nombreComercial, card));
    m_direccion = campoTexto(QStringLiteral("factDireccion"), card);
    col->addWidget(campo(QStringLiteral("Dirección fiscal (domicilio del RUC)"), m_direccion, card));
    m_ubigeo = campoTexto(QStringLiteral("factUbigeo"), card, QStringLiteral("6 dígitos"));
    soloDigitos(m_ubigeo, 6);
    m_departamento = campoTexto(QStringLiteral("factDepartamento"), card);
    m_provincia = campoTexto(QStringLiteral("factProvincia"), card);
    m_distrito = campoTexto(QStringLiteral("factDistrito"), card);
    col->addWidget(new Fila({{campo(QStringLiteral("Ubigeo"), m_ubigeo), 1},
                             {campo(QStringLiteral("Departamento"), m_departamento), 1},
                             {campo(QStringLiteral("Provincia"), m_provincia), 1},
                             {campo(QStringLiteral("Distrito"), m_distrito), 1}},
                            card));
    m_serieBoletas = campoTexto(QStringLiteral("factSerieBoletas"), card, QStringLiteral("Empieza con B"));
    // Shown until _fill writes the series from the configuration; _fill falls back to the same
    // B001 and F001.
    m_serieBoletas->setText(QStringLiteral("B001"));
    m_serieFacturas = campoTexto(QStringLiteral("factSerieFacturas"), card, QStringLiteral("Empieza con F"));
    m_serieFacturas->setText(QStringLiteral("F001"));
    col->addWidget(new Fila({{campo(QStringLiteral("Serie de boletas"), m_serieBoletas), 1},
                             {campo(QStringLiteral("Serie de facturas"), m_serieFacturas), 1}},
                            card));

    // 11. SOL credentials.
    col->addWidget(divisor(card));
    col->addWidget(tituloSeccion(QStringLiteral("Credenciales de SUNAT (Clave SOL)"), card));
    col->addWidget(nota(QStringLiteral("Es el usuario y la clave SOL con los que ingresa a SUNAT. Obligatorio para "
                                       "emitir en Producción (en modo de prueba no se usa). Se guarda cifrada en el "
                                       "servicio de facturación."),
                        card));
    m_usuarioSol = campoTexto(QStringLiteral("factUsuarioSol"), card);
    m_claveSol = campoSecreto(QStringLiteral("factClaveSol"), card);
    col->addWidget(new Fila({{campo(QStringLiteral("Usuario SOL"), m_usuarioSol), 1},
                             {campo(QStringLiteral("Clave SOL"), m_claveSol), 1}},
                            card));

    // 12. Dispatch-guide credentials.
    col->addWidget(tituloSeccion(QStringLiteral("Guías de remisión (opcional)"), card));
    col->addWidget(nota(QStringLiteral("Solo si emite guías de remisión electrónicas: genere las credenciales en SUNAT "
                                       "SOL > Credenciales de API SUNAT."),
                        card));
    m_clientId = campoTexto(QStringLiteral("factClientId"), card);
    m_clientSecret = campoSecreto(QStringLiteral("factClientSecret"), card);
    col->addWidget(new Fila({{campo(QStringLiteral("ID de cliente (API SUNAT)"), m_clientId), 1},
                             {campo(QStringLiteral("Clave de cliente (API SUNAT)"), m_clientSecret), 1}},
                            card));

    // 13. The certificate.
    col->addWidget(divisor(card));
    col->addWidget(tituloSeccion(QStringLiteral("Certificado digital"), card));
    m_certEstado = new QLabel(card);
    m_certEstado->setObjectName(QStringLiteral("factCertEstado"));
    m_certEstado->setWordWrap(true);
    // Part of this text comes from the service's answer. As plain text it is shown literally,
    // where QLabel would otherwise guess whether it is markup.
    m_certEstado->setTextFormat(Qt::PlainText);
    col->addWidget(m_certEstado);
    m_certificado = new QPushButton(Theme::icon(QStringLiteral("upload_file"), Theme::seed, 20),
                                    QStringLiteral("Cargar certificado (.pfx)"), card);
    m_certificado->setObjectName(QStringLiteral("factCertificado"));
    col->addWidget(m_certificado, 0, Qt::AlignLeft);

    // 14-15. The error and the actions.
    m_errorLabel = new QLabel(card);
    m_errorLabel->setObjectName(QStringLiteral("factError"));
    m_errorLabel->setWordWrap(true);
    // Error texts can come from the service too, so any tags in them are displayed and not
    // interpreted.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::error.name()));
    m_errorLabel->setVisible(false);
    col->addWidget(m_errorLabel);
    auto* acciones = new QHBoxLayout();
    acciones->setSpacing(10);
    m_guardar = new QPushButton(Theme::icon(QStringLiteral("save"), Qt::white, 20), QStringLiteral("Guardar datos"), card);
    m_guardar->setObjectName(QStringLiteral("factGuardar"));
    Theme::setClass(m_guardar, QStringLiteral("primary"));
    m_verificar = new QPushButton(Theme::icon(QStringLiteral("fact_check"), Theme::seed, 20),
                                  QStringLiteral("Verificar configuración"), card);
    m_verificar->setObjectName(QStringLiteral("factVerificar"));
    m_probar = new QPushButton(Theme::icon(QStringLiteral("key"), Theme::seed, 20), QStringLiteral("Probar credenciales"),
                               card);
    m_probar->setObjectName(QStringLiteral("factProbar"));
    acciones->addWidget(m_guardar);
    acciones->addWidget(m_verificar);
    acciones->addWidget(m_probar);
    acciones->addStretch(1);
    col->addLayout(acciones);


    // A slot cannot await, so each handler starts its coroutine and returns at once. Refusing a
    // second start is left to the m_busy checks inside the coroutines.
    connect(m_conectar, &QPushButton::clicked, this, [this]() { fireAndForget(_guardarConexion()); });
    // textChanged also fires on setText, so the http warning is right for the address _load puts
    // in as well as for one being typed.
    connect(m_ruta, &QLineEdit::textChanged, this, [this]() { refrescar(); });
    connect(m_ambiente, &Eleccion::cambiado, this, [this]() { refrescar(); });
    // textEdited fires only on the user's own edits. With textChanged, the setText in _fill would
    // start a lookup each time a configuration is loaded, and its result would overwrite the
    // fiscal data just filled in.
    connect(m_ruc, &QLineEdit::textEdited, this, [this]() { fireAndForget(_buscarRuc(false)); });
    connect(m_buscarRuc, &QAction::triggered, this, [this]() { fireAndForget(_buscarRuc(true)); });
    connect(m_guardar, &QPushButton::clicked, this, [this]() { fireAndForget(_guardar()); });
    connect(m_verificar, &QPushButton::clicked, this, [this]() { fireAndForget(_verificar()); });
    connect(m_probar, &QPushButton::clicked, this, [this]() { fireAndForget(_probar()); });
    connect(m_certificado, &QPushButton::clicked, this, [this]() { fireAndForget(_certificado()); });
    // clicked is not emitted by setChecked, so putting the switch back here, or setting it in
    // refrescar, sends no request. Clicking an "off" switch gives checked = true, the switch
    // returns to off, and _habilitar(true) goes out; it turns on only when the returned
    // configuration says so.
    connect(m_habilitar, &QCheckBox::clicked, this, [this](bool checked) {
        // The switch follows the service's answer, not the click.
        m_habilitar->setChecked(m_config.value_or(FactConfig{}).habilitado);
        fireAndForget(_habilitar(checked));
    });

    refrescar();
    fireAndForget(_load());
}

// An empty choice counts as "demo", so a missing value is not taken for production.
QString FacturacionTab::ambiente() const
{
    const QString v = m_ambiente->valor();
    return v.isEmpty() ? QStringLiteral("demo") : v;
}

// The text depends only on m_config, so a new certificate shows once the configuration returned by
// the upload is stored and refrescar runs. For an ISO time such as 2030-05-31T00:00:00, left(10)
// keeps 2030-05-31.
QString FacturacionTab::estadoCertificado() const
{
    const FactConfig c = m_config.value_or(FactConfig{});
    if (!c.tieneCertificado)
        return QStringLiteral("Aún no hay certificado. Solicítelo gratis en SUNAT Operaciones en Línea: Empresas > "
                              "Comprobantes de pago > Certificado Digital Tributario.");
    QString text = QStringLiteral("Cargado");
    if (c.vigenteHasta)
        text += QStringLiteral(" · vence ") + c.vigenteHasta->left(10);
    // An unknown number of days counts as 999 and gives no warning. With 29 days left the warning
    // appears, with 30 it does not.
    if (c.diasParaVencer.value_or(999) <= 29)
        text += QStringLiteral(" (¡por vencer!)");
    return text;
}

// Writes the whole derived state to the widgets each time, so callers need not know which parts
// their change affects. It leaves the contents of the input fields alone, and can therefore run on
// every keystroke in the address without losing what was typed.
void FacturacionTab::refrescar()
{
    // Before the first answer there is no configuration; a default one stands in, so the lines
    // below need no separate case.
    const FactConfig c = m_config.value_or(FactConfig{});
    const bool produccion = ambiente() == QLatin1String("produccion");
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    // Judged from the field and not from the saved address, so the warning appears while typing,
    // before anything is sent.
    m_rutaAviso->setVisible(ConexionFact::esHttpPlano(m_ruta->text()));
    // A stored secret is never written into its field; the placeholder is the only sign that one
    // exists. The same holds for the two secrets below.
    m_token->setPlaceholderText(m_tokenGuardado ? QStringLiteral("Guardado. Déjelo vacío para no cambiarlo") : QString());
    m_claveSol->setPlaceholderText(c.tieneClaveSol ? QStringLiteral("Guardada. Déjela vacía para no cambiarla")
                                                   : QString());
    m_clientSecret->setPlaceholderText(c.tieneGreSecret ? QStringLiteral("Guardado. Déjelo vacío para no cambiarlo")
                                                        : QString());
    m_chipHabilitada->setLabel(c.habilitado ? QStringLiteral("Habilitada") : QStringLiteral("No habilitada"));
    m_chipHabilitada->setColor(c.habilitado ? kGreen : kGrey);
    // Follows the choice on the form, whether or not it has been saved, while the chip before it
    // follows the service's configuration.
    m_chipAmbiente->setLabel(produccion ? QStringLiteral("Producción (valor fiscal)") : QStringLiteral("Modo de prueba"));
    m_chipAmbiente->setColor(produccion ? kDeepOrange : kBlue);

    m_buscarRuc->setIcon(Theme::icon(m_buscandoRuc ? QStringLiteral("hourglass_top") : QStringLiteral("search"),
                                     Theme::seed, 20));
    // Disabled during a lookup, so the button cannot start a second one over it.
    m_buscarRuc->setEnabled(!m_buscandoRuc);

    m_certEstado->setText(estadoCertificado());
    m_certEstado->setStyleSheet(c.tieneCertificado ? QStringLiteral("color: %1;").arg(Theme::text.name())
                                                   : QStringLiteral("color: %1;").arg(kOrange.name()));
    m_certificado->setText(c.tieneCertificado ? QStringLiteral("Reemplazar certificado (.pfx)")
                                              : QStringLiteral("Cargar certificado (.pfx)"));
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // Also bound to the choice on the form: selecting production reveals the button at once,
    // without saving first.
    m_probar->setVisible(produccion);
    m_habilitar->setChecked(c.habilitado);
    m_habilitarSub->setText(QStringLiteral("Al habilitar aparece la opción de emitir boleta o factura al cobrar. ")
                            + (produccion ? QStringLiteral("Pruebe primero en modo de prueba.")
                                          : QStringLiteral("En modo de prueba los comprobantes no tienen valor fiscal.")));
    // These are the controls whose actions m_busy guards. The RUC search is not among them because
    // m_buscandoRuc governs it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_conectar, m_certificado, m_guardar, m_verificar, m_probar,
                                                      m_habilitar})
        w->setEnabled(!m_busy);
}

// Overwrites the form with the service's configuration and falls back to the company's own record
// for the RUC, legal name and address when the service has none. With c.ruc empty the field shows
// company.ruc, and it reaches the service only when the user saves. Address, token and the other
// secrets are not touched.
void FacturacionTab::_fill(const FactConfig& c)
{
    const Company company = m_auth.company().value_or(Company{});
    // A company without a legal name is offered under its ordinary name.
    const QString legal = company.legalName.isEmpty() ? company.name : company.legalName;
    m_ambiente->setValor(c.ambiente.isEmpty() ? QStringLiteral("demo") : c.ambiente);
    m_ruc->setText(c.ruc.isEmpty() ? company.ruc : c.ruc);
    m_razonSocial->setText(c.razonSocial.isEmpty() ? legal : c.razonSocial);
    m_nombreComercial->setText(c.nombreComercial);
    const QString direccion = jsonMemberText(c.direccion, "direccion");
    m_direccion->setText(direccion.isEmpty() ? company.address : direccion);
    m_ubigeo->setText(jsonMemberText(c.direccion, "ubigeo"));
    m_departamento->setText(jsonMemberText(c.direccion, "departamento"));
    m_provincia->setText(jsonMemberText(c.direccion, "provincia"));
    m_distrito->setText(jsonMemberText(c.direccion, "distrito"));
    m_usuarioSol->setText(c.usuarioSol);
    // The keys are those _guardar writes: "03" for boletas and "01" for facturas. The default
    // applies only when the key is absent; a series stored as empty text stays empty.
    m_serieBoletas->setText(c.series.value(QStringLiteral("03"), QStringLiteral("B001")));
    m_serieFacturas->setText(c.series.value(QStringLiteral("01"), QStringLiteral("F001")));
    m_clientId->setText(c.greClientId);
}

// Reads the local connection first, then the service's configuration. The spinner stays until both
// are done, because m_loading is cleared only after _fill, so the form is first seen already
// filled.
QCoro::Task<void> FacturacionTab::_load()
{
    QPointer<FacturacionTab> self(this);
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    ConexionFact conexion;
    // A failed read leaves conexion as constructed, and loading goes on, so the user still reaches
    // the form where a connection can be entered.
    try {
        conexion = co_await ConexionFact::leer(m_auth.database(), *company);
    } catch (const AppError&) {
        // Read as no connection.
    }
    if (!self)
        co_return;
    m_ruta->setText(conexion.ruta);
    // A token counts as saved only together with an address. This flag is what lets
    // _guardarConexion accept a blank token field.
    m_tokenGuardado = !conexion.ruta.isEmpty() && !conexion.token.isEmpty();
    // From here on the flag is enough, so the token is not kept in the coroutine through the wait
    // for the configuration.
    conexion.token.clear();
    const FactConfig config = co_await m_facturacion.config(*company);
    if (!self)
        co_return;
    _fill(config);
    m_config = config;
    m_loading = false;
    refrescar();
}

// Saves the address and token, then has the service verified and its configuration read again,
// since another connection can mean other data. m_busy stays set across all these waits. A failure
// to save ends it before the service is contacted.
QCoro::Task<void> FacturacionTab::_guardarConexion()
{
    QPointer<FacturacionTab> self(this);
    const std::optional<Company> company = m_auth.company();
    if (!company || m_busy)
        co_return;
    const QString ruta = m_ruta->text().trimmed();
    // A blank token is accepted only when one is already stored. Spaces alone count as blank.
    if (ruta.isEmpty() || (m_token->text().trimmed().isEmpty() && !m_tokenGuardado)) {
        m_error = QStringLiteral("Ingrese la ruta y el token del servicio de facturación.");
        refrescar();
        co_return;
    }
    // Set before the first wait, so a second click meets the check at the top and returns.
    m_busy = true;
    m_error.reset();
    refrescar();

    QString token = m_token->text();
    std::optional<QString> fallo;
    try {
        // A blank field means "keep the token": the stored one is read and written back beside the
        // new address. Changing only the address thus works without typing the token again.
        if (token.trimmed().isEmpty()) {
            const ConexionFact guardada = co_await ConexionFact::leer(m_auth.database(), *company);
            token = guardada.token;
        }
        co_await ConexionFact::guardar(m_auth.database(), *company, ruta, token);
    } catch (const std::exception& e) {
        // Only noted here, since the tab may be gone by now; it is displayed after the check of
        // self.
        fallo = errorText(e);
    }
    token.fill(QLatin1Char(' '));
    token.clear();
    if (!self)
        co_return;
    if (fallo) {
        m_busy = false;
        m_error = fallo;
        refrescar();
        co_return;
    }
    // Reached only after a successful save. On failure the typed token stays in its field for
    // another try.
    m_token->clear();
    m_tokenGuardado = true;

    const Verificacion verificacion = co_await m_facturacion.verificar(*company);
    if (!self)
        co_return;
    const FactConfig config = co_await m_facturacion.config(*company);
    if (!self)
        co_return;
    _fill(config);
    m_config = config;
    // Released before the result dialog is awaited; otherwise the buttons would stay locked for as
    // long as that dialog is open.
    m_busy = false;
    refrescar();
    Verificacion mostrada = conHabilitacion(verificacion, config);
    co_await mostrarVerificacion(this, std::move(mostrada));
}

// The common frame of the actions that send something: lock, run, unlock, then show the error or
// the message. The function is taken by value because a lambda coroutine reads its captures from
// the closure, not from its own frame; this copy keeps them alive until the operation ends. If
// another action is running, it returns without calling operacion.
QCoro::Task<void> FacturacionTab::_run(std::function<QCoro::Task<void>()> operacion, std::optional<QString> ok)
{
    QPointer<FacturacionTab> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    m_error.reset();
    refrescar();
    std::optional<QString> fallo;
    bool hecho = false;
    // A FacturacionException brings its own text, which is shown as it is; an AppError is
    // presented as a connection problem. Exceptions of other types are not caught here and pass to
    // the caller.
    try {
        co_await operacion();
        hecho = true;
    } catch (const FacturacionException& e) {
        fallo = e.text();
    } catch (const AppError&) {
        fallo = QStringLiteral("No se pudo conectar con el servidor. Revise su conexión a internet.");
    }
    // The operation has finished by now even if the tab was closed meanwhile; only its display is
    // dropped.
    if (!self)
        co_return;
    m_busy = false;
    m_error = fallo;
    refrescar();
    // Needs both success and a text. _probar passes none because it shows the service's own
    // message.
    if (hecho && ok)
        showSnack(this, *ok);
}

// Sends only "habilitado", so unsaved edits elsewhere on the form are not saved along with the
// switch. The configuration that comes back replaces m_config, and the refrescar in _run then
// moves the switch.
QCoro::Task<void> FacturacionTab::_habilitar(bool valor)
{
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    QPointer<FacturacionTab> self(this);
    const Company c = *company;
    // Captures the service's address and a copy of the company in place of this, so the body can
    // finish after the tab is destroyed; self is needed only to store the answer.
    std::function<QCoro::Task<void>()> operacion = [self, f = &m_facturacion, c, valor]() -> QCoro::Task<void> {
        ojson body = ojson::object();
        body["habilitado"] = valor;
        const FactConfig config = co_await f->guardarConfig(c, body);
        if (self)
            self->m_config = config;
    };
    std::optional<QString> ok = valor ? QStringLiteral("Facturación electrónica habilitada")
                                      : QStringLiteral("Facturación deshabilitada");
    co_await _run(operacion, ok);
}

// Builds the whole body from the fields before anything is awaited, so edits made during the
// request do not mix into it. Ordinary fields are sent even when blank; only the two secrets are
// left out.
QCoro::Task<void> FacturacionTab::_guardar()
{
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    ojson body = ojson::object();
    body["ambiente"] = s(ambiente());
    body["ruc"] = s(m_ruc->text().trimmed());
    body["razon_social"] = s(m_razonSocial->text().trimmed());
    body["nombre_comercial"] = s(m_nombreComercial->text().trimmed());
    ojson direccion = ojson::object();
    direccion["direccion"] = s(m_direccion->text().trimmed());
    direccion["ubigeo"] = s(m_ubigeo->text().trimmed());
    // Place names, the SOL user and the series are sent in capitals whatever was typed: "b001"
    // goes out as "B001".
    direccion["departamento"] = s(m_departamento->text().trimmed().toUpper());
    direccion["provincia"] = s(m_provincia->text().trimmed().toUpper());
    direccion["distrito"] = s(m_distrito->text().trimmed().toUpper());
    body["direccion"] = std::move(direccion);
    body["usuario_sol"] = s(m_usuarioSol->text().trimmed().toUpper());
    // Left out when blank, in keeping with the placeholder that says an empty field does not
    // change the stored key. It is sent exactly as typed, without trimming, because a space may
    // belong to it.
    if (!m_claveSol->text().isEmpty())
        body["clave_sol"] = s(m_claveSol->text());
    body["gre_client_id"] = s(m_clientId->text().trimmed());
    if (!m_clientSecret->text().isEmpty())
        body["gre_client_secret"] = s(m_clientSecret->text());
    ojson series = ojson::object();
    // The series travel under the same "03" and "01" that _fill reads back.
    series["03"] = s(m_serieBoletas->text().trimmed().toUpper());
    series["01"] = s(m_serieFacturas->text().trimmed().toUpper());
    body["series"] = std::move(series);

    QPointer<FacturacionTab> self(this);
    const Company c = *company;
    std::function<QCoro::Task<void>()> operacion = [self, f = &m_facturacion, c, body]() -> QCoro::Task<void> {
        const FactConfig config = co_await f->guardarConfig(c, body);
        if (!self)
            co_return;
        // Only the stored configuration is replaced; the fields keep what the user typed. If the
        // request throws, this point is not reached and the secrets remain for another attempt.
        self->m_config = config;
        // Sent once: the secrets do not stay on the screen.
        self->m_claveSol->clear();
        self->m_clientSecret->clear();
    };
    std::optional<QString> ok = QStringLiteral("Datos de facturación guardados");
    co_await _run(operacion, ok);
}

// Only the company is passed, so credentials typed but not yet saved take no part in the test.
QCoro::Task<void> FacturacionTab::_probar()
{
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    QPointer<FacturacionTab> self(this);
    const Company c = *company;
    std::function<QCoro::Task<void>()> operacion = [self, f = &m_facturacion, c]() -> QCoro::Task<void> {
        const QString mensaje = co_await f->probarCredenciales(c);
        if (self)
            showSnack(self, mensaje);
    };
    // Deliberately empty: the operation has already shown the service's answer, and a second
    // message from _run would follow it.
    std::optional<QString> ok;
    co_await _run(operacion, ok);
}

// Handles m_busy itself instead of using _run, because it needs the returned Verificacion for the
// dialog. Like _probar, it sends nothing from the form.
QCoro::Task<void> FacturacionTab::_verificar()
{
    const std::optional<Company> company = m_auth.company();
    if (!company || m_busy)
        co_return;
    QPointer<FacturacionTab> self(this);
    m_busy = true;
    refrescar();
    const Verificacion verificacion = co_await m_facturacion.verificar(*company);
    if (!self)
        co_return;
    // Unlocked before the dialog opens, as in _guardarConexion.
    m_busy = false;
    refrescar();
    // Named first: a temporary built inside co_await is miscompiled by g++ 12.
    const FactConfig config = m_config.value_or(FactConfig{});
    // Uses the configuration held now, after the wait, to add the notice about emission being
    // switched off.
    Verificacion mostrada = conHabilitacion(verificacion, config);
    co_await mostrarVerificacion(this, std::move(mostrada));
}

// Choosing, checking and reading the file and asking for its password all come before the upload,
// and leaving at any of these steps changes nothing. m_busy is not held while the user decides;
// _run tests it again before uploading.
QCoro::Task<void> FacturacionTab::_certificado()
{
    const std::optional<Company> company = m_auth.company();
    if (!company || m_busy)
        co_return;
    QPointer<FacturacionTab> self(this);
    FileDialogs::Request request;
    request.title = QStringLiteral("Elegir certificado digital");
    request.extensions = QStringList{QStringLiteral("pfx"), QStringLiteral("p12")};
    const std::optional<QString> path = co_await FileDialogs::askOpenPath(request);
    if (!self || !path)
        co_return;
    // The name is checked here whatever the picker returned. "FIRMA.PFX" gives "pfx" and passes,
    // while "firma.pfx.txt" gives "txt" and is refused, since suffix() takes what follows the last
    // dot.
    const QString suffix = QFileInfo(*path).suffix().toLower();
    if (suffix != QLatin1String("pfx") && suffix != QLatin1String("p12")) {
        showSnack(this, QStringLiteral("Elija un archivo .pfx o .p12"), true);
        co_return;
    }
    // The size limit goes to the reader with the path. An empty file is treated like an unreadable
    // one, so the password is asked only when there is something to upload.
    const std::optional<QByteArray> bytes = FileDialogs::readFile(*path, kMaxCertificado);
    if (!bytes || bytes->isEmpty()) {
        showSnack(this, QStringLiteral("No se pudo leer el certificado"), true);
        co_return;
    }
    std::optional<QString> clave = co_await pedirClave(window());
    // No value means the dialog was cancelled. An empty password does go on to the upload, which
    // decides whether it opens the file.
    if (!self || !clave)
        co_return;
    const Company c = *company;
    const QByteArray pfx = *bytes;
    const QString password = *clave;
    clave->fill(QLatin1Char(' '));
    clave.reset();
    std::function<QCoro::Task<void>()> operacion = [self, f = &m_facturacion, c, pfx, password]() -> QCoro::Task<void> {
        const FactConfig config = co_await f->subirCertificado(c, pfx, password);
        if (self)
            self->m_config = config;
    };
    std::optional<QString> ok = QStringLiteral("Certificado cargado");
    co_await _run(operacion, ok);
}

// Runs after each edit of the number (manual false) and from the search action (manual true). The
// automatic run keeps quiet about what typing explains, while the manual one reports an invalid
// number and repeats a lookup already made.
QCoro::Task<void> FacturacionTab::_buscarRuc(bool manual)
{
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    const QString ruc = m_ruc->text().trimmed();
    // Stops the runs triggered by the first ten digits, so typing a RUC leads to a lookup only at
    // the eleventh.
    if (ruc.size() != 11)
        co_return;
    // Deleting a digit and typing it again gives the same number, which is not looked up twice.
    // The search action skips this check.
    if (!manual && ruc == m_ultimoRuc)
        co_return;
    if (!rucValidoPe(ruc)) {
        if (manual)
            showSnack(this, QStringLiteral("El RUC no es válido"), true);
        co_return;
    }
    QPointer<FacturacionTab> self(this);
    // Noted before the wait and kept even if the lookup fails, so only the search action, or
    // another number in between, asks for it again.
    m_ultimoRuc = ruc;
    // Separate from m_busy, so the other buttons stay usable during a lookup.
    m_buscandoRuc = true;
    refrescar();
    const DatosDoc datos = co_await ConsultaDoc::ruc(m_auth.database(), *company, ruc);
    if (!self)
        co_return;
    m_buscandoRuc = false;
    refrescar();
    if (datos.encontrado) {
        // Replaces what is in these fields, including text typed by hand and including values that
        // come back blank. Nothing reaches the service until the user saves.
        m_razonSocial->setText(datos.nombre);
        m_direccion->setText(datos.direccion);
        m_ubigeo->setText(datos.ubigeo);
        m_departamento->setText(datos.departamento);
        m_provincia->setText(datos.provincia);
        m_distrito->setText(datos.distrito);
        // The data is filled in either way; a warning is added on a second line of the message.
        if (datos.advertencia)
            showSnack(this, QStringLiteral("Datos fiscales completados desde SUNAT\n") + *datos.advertencia, true);
        else
            showSnack(this, QStringLiteral("Datos fiscales completados desde SUNAT"));
        co_return;
    }
    // A temporary failure of an automatic lookup stays silent, since the user did not ask for it.
    // A lasting one, such as a number that is not found, is reported in both cases, with a general
    // text when no reason is given.
    if (manual || !datos.temporal)
        showSnack(this, datos.motivo.value_or(QStringLiteral("No se encontró el RUC")), true);
}
