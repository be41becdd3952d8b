/*
 * Shows a company's electronic documents and issues new ones. Service answers are gathered by the
 * load into the fields, and one display method then redraws the verification card, offline queue
 * and list from those fields. Clicks on a row become action codes that open the detail, query the
 * status or download a file. Issuing goes through verification, a form, a request body and a
 * result dialog, followed by a new load. Since the work is made of coroutines, the screen may be
 * destroyed at an await, so they check a guard before touching it again.
 */
#include "ui/invoicing/electronicos_screen.h"

#include "ui/invoicing/estado_cpe.h"

#include "core/plural.h"
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/file_dialogs.h"
#include "services/invoicing/facturacion_service.h"
#include "state/auth_provider.h"
#include "ui/invoicing/cliente_picker.h"
#include "ui/invoicing/cpe_list.h"
#include "ui/invoicing/fecha_picker.h"
#include "ui/invoicing/guia_dialog.h"
#include "ui/invoicing/nota_dialog.h"
#include "ui/invoicing/ret_perc_dialog.h"
#include "ui/invoicing/system_file_dialog.h"
#include "ui/invoicing/verificacion_dialog.h"
#include "ui/invoicing/verificacion_panel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/screen_header.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using ojson = nlohmann::ordered_json;

// References, not copies, so their values do not depend on the order in which files initialise
// their statics.
const QColor& kGreen700 = Theme::statusOk;
const QColor& kOrange800 = Theme::statusPending;
const QColor& kRed700 = Theme::statusFailed;

// Used by _resultado() when an attempt ended with neither a document nor a reason.
QString sinConexionEmision()
{
    return QStringLiteral("Sin conexión con el servidor de facturación. Intente de nuevo.");
}

// A file name proposed from the service's document number: its own
// characters only, never a folder of its choosing.
QString nombreArchivo(const QString& numero, const QString& extension)
{
    // Each character outside the set becomes one underscore, then leading dots go: "../a" turns
    // into ".._a" and ends as "_a". A number with nothing left becomes "comprobante". The base is
    // cut to 80 characters before the extension is added, so the extension is never lost.
    QString base = numero;
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("comprobante");
    return base.left(80) + QLatin1Char('.') + extension;
}

// A QLabel guesses by default whether its text is rich text. These labels show text that comes
// from the service, so the format is set to plain and any markup appears as typed.
QLabel* textoPlano(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// A dialog with an icon (44), a title, a text and one button.
QDialog* avisoDialog(QWidget* owner, const QString& name, const QString& icon, const QColor& color,
                     const QString& titulo, const QString& texto, const QString& boton, bool centrado,
                     int ancho)
{
    // The dialog is returned without being shown and belongs to the owner; mostrarYCerrar() shows
    // it and disposes of it.
    auto* dialog = new QDialog(owner);
    dialog->setObjectName(name);
    dialog->setWindowTitle(titulo);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(10);
    auto* mark = new QLabel(dialog);
    mark->setObjectName(QStringLiteral("avisoIcono"));
    mark->setPixmap(Theme::icon(icon, color, 44).pixmap(44, 44));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* title = textoPlano(titulo, dialog);
    title->setObjectName(QStringLiteral("avisoTitulo"));
    title->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(title, Theme::TextRole::subtitle);
    column->addWidget(title);
    auto* text = textoPlano(texto, dialog);
    text->setObjectName(QStringLiteral("avisoTexto"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (centrado)
        text->setAlignment(Qt::AlignCenter);
    // The text wraps, so it needs a fixed width from which its height can follow.
    text->setFixedWidth(dialogWidth(owner, ancho));
    column->addWidget(text);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(boton, dialog);
    ok->setObjectName(QStringLiteral("avisoBoton"));
    Theme::setClass(ok, QStringLiteral("primary"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QCoro::Task<void> mostrarYCerrar(QDialog* dialog)
{
    // The owner may delete the dialog while it is open, hence the guard. deleteLater() lets
    // handlers still running on the dialog finish first.
    QPointer<QDialog> guard(dialog);
    co_await openDialog(dialog);
    if (guard)
        guard->deleteLater();
}

QPushButton* botonEntrada(const QString& name, const QString& icon, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(Theme::icon(icon, Theme::seed, 20), text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    return b;
}

} // namespace

ElectronicosScreen::ElectronicosScreen(AuthProvider& auth, FacturacionService& facturacion, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_facturacion(facturacion)
{
    SystemFileDialog::install();
    setObjectName(QStringLiteral("electronicosScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    column->addWidget(new ScreenHeader(QStringLiteral("Comprobantes electrónicos"),
                                       QStringLiteral("Guías, retenciones, percepciones y notas ante SUNAT"), {},
                                       this));

    // The verification.
    m_verifCard = new QFrame(this);
    m_verifCard->setObjectName(QStringLiteral("verifCard"));
    Theme::setClass(m_verifCard, QStringLiteral("card"));
    m_verifRow = new QHBoxLayout(m_verifCard);
    m_verifRow->setContentsMargins(16, 12, 8, 12);
    m_verifRow->setSpacing(8);
    auto* refresh = new QToolButton(m_verifCard);
    refresh->setObjectName(QStringLiteral("verifRefresh"));
    refresh->setToolTip(QStringLiteral("Volver a verificar"));
    refresh->setIcon(Theme::icon(QStringLiteral("refresh"), Theme::seed, 22));
    refresh->setIconSize(QSize(22, 22));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    // The stretch keeps the refresh button at the right while there is no panel. mostrar() later
    // inserts the panel at position 0, which moves this stretch to position 1.
    m_verifRow->addStretch(1);
    m_verifRow->addWidget(refresh, 0, Qt::AlignTop);
    m_verifCard->setVisible(false);
    column->addWidget(m_verifCard);
    connect(refresh, &QToolButton::clicked, this, [this]() { fireAndForget(_load()); });

    // The offline queue.
    m_colaCard = new QFrame(this);
    m_colaCard->setObjectName(QStringLiteral("colaCard"));
    m_colaCard->setStyleSheet(QStringLiteral("#colaCard { background: rgba(239, 108, 0, 26); border-radius: 16px; }"));
    auto* cola = new QHBoxLayout(m_colaCard);
    cola->setContentsMargins(16, 12, 16, 12);
    cola->setSpacing(12);
    auto* colaIcon = new QLabel(m_colaCard);
    colaIcon->setPixmap(Theme::icon(QStringLiteral("schedule_send"), kOrange800, 28).pixmap(28, 28));
    cola->addWidget(colaIcon);
    auto* colaTexts = new QVBoxLayout();
    colaTexts->setSpacing(2);
    m_colaTitulo = new QLabel(m_colaCard);
    m_colaTitulo->setObjectName(QStringLiteral("colaTitulo"));
    m_colaTitulo->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
    auto* colaSub = new QLabel(QStringLiteral("Se envían solas cuando vuelve la conexión."), m_colaCard);
    colaSub->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1; background: transparent;").arg(Theme::mutedText.name()));
    colaTexts->addWidget(m_colaTitulo);
    colaTexts->addWidget(colaSub);
    cola->addLayout(colaTexts, 1);
    m_colaEnviar = new QPushButton(Theme::icon(QStringLiteral("send"), Theme::seed, 18),
                                   QStringLiteral("Enviar ahora"), m_colaCard);
    m_colaEnviar->setObjectName(QStringLiteral("colaEnviar"));
    cola->addWidget(m_colaEnviar);
    m_colaCard->setVisible(false);
    column->addWidget(m_colaCard);
    connect(m_colaEnviar, &QPushButton::clicked, this, [this]() { fireAndForget(_enviarCola()); });

    // The entry points, wrapping when narrow.
    auto* entradas = new QWidget(this);
    auto* flow = new FlowLayout(entradas, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    struct Entrada {
        const char* name;
        const char* icon;
        QString text;
        QString tipo;
        Formulario formulario;
    };
    // Each row ties a button to two things _abrir() needs: the document type code that the
    // verification must allow, and the form to open. The names and icons are literals, so plain
    // pointers are enough.
    const QList<Entrada> lista = {
        {"btnGuia", "local_shipping", QStringLiteral("Nueva guía de remisión"), QStringLiteral("09"), Formulario::guia},
        {"btnRetencion", "percent", QStringLiteral("Retención"), QStringLiteral("20"), Formulario::retencion},
        {"btnPercepcion", "request_quote", QStringLiteral("Percepción"), QStringLiteral("40"), Formulario::percepcion},
        {"btnNota", "note_add", QStringLiteral("Nota de crédito / débito"), QStringLiteral("07"), Formulario::nota},
    };
    for (const Entrada& e : lista) {
        // A credit note annuls a sale: only for those who may void sales.
        if (e.formulario == Formulario::nota && !m_auth.canVoidSales())
            continue;
        auto* b = botonEntrada(QString::fromLatin1(e.name), QString::fromLatin1(e.icon), e.text, entradas);
        flow->addWidget(b);
        // Copied because the list is local to the constructor, while the click handler lives as
        // long as the button.
        const QString tipo = e.tipo;
        const Formulario f = e.formulario;
        connect(b, &QPushButton::clicked, this, [this, tipo, f]() { fireAndForget(_abrir(tipo, f)); });
    }
    column->addWidget(entradas);

    // The list area.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("listaStack"));
    m_cargando = new QWidget(m_stack);
    m_cargando->setObjectName(QStringLiteral("listaCargando"));
    auto* sp = new QVBoxLayout(m_cargando);
    sp->addWidget(new Spinner(32, Theme::seed, m_cargando), 0, Qt::AlignCenter);
    m_stack->addWidget(m_cargando);
    m_mensaje = new QLabel(m_stack);
    m_mensaje->setObjectName(QStringLiteral("listaMensaje"));
    m_mensaje->setTextFormat(Qt::PlainText);
    m_mensaje->setWordWrap(true);
    m_mensaje->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_mensaje);
    m_listCard = new QFrame(m_stack);
    Theme::setClass(m_listCard, QStringLiteral("card"));
    auto* lc = new QVBoxLayout(m_listCard);
    lc->setContentsMargins(1, 6, 1, 6);
    // The symbol is read once, here; the model does not follow a later change of the company.
    m_model = new CpeListModel(m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/"), this);
    m_lista = new QListView(m_listCard);
    m_lista->setObjectName(QStringLiteral("cpeList"));
    m_lista->setModel(m_model);
    m_lista->setItemDelegate(new CpeRowDelegate(m_lista));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setMouseTracking(true);
    m_lista->setUniformItemSizes(true);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lista->setResizeMode(QListView::Adjust);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Mouse events go to the viewport, not to the list itself, so the filter must sit there.
    m_lista->viewport()->installEventFilter(this);
    lc->addWidget(m_lista);
    m_stack->addWidget(m_listCard);
    column->addWidget(m_stack, 1);
    // Lets the keyboard open the detail of the current row. A left click does not depend on this,
    // because eventFilter() handles its release.
    connect(m_lista, &QListView::activated, this,
            [this](const QModelIndex& index) { fireAndForget(_accion(index.row(), QStringLiteral("detalle"))); });

    // Drawn once before loading, since _load() returns without drawing when there is no company.
    // Both calls come last because they use the widgets built above, and _load() runs at once up
    // to its first suspension.
    mostrar();
    fireAndForget(_load());
}

ElectronicosScreen::~ElectronicosScreen() = default;

// The list model and the dialogs take the status from here, so a document reads the same in both.
QString ElectronicosScreen::_estado(const CpeInfo& cpe)
{
    return cpe.estadoTexto();
}

QColor ElectronicosScreen::_color(const CpeInfo& cpe)
{
    return colorEstado(cpe);
}

QString ElectronicosScreen::_tipoNombre(const CpeInfo& cpe)
{
    return CpeInfo::nombreTipo(cpe.tipoDoc) + QLatin1Char(' ') + cpe.numero;
}

// The codes are the contract between abrirMenu(), which looks up their labels, and _accion(),
// which runs them; a new code needs an entry in both. A "09" in "EN_PROCESO" that is not accepted
// gives detalle, consultar, xml, while an accepted document of another type gives detalle, xml,
// cdr.
QStringList ElectronicosScreen::acciones(const CpeInfo& cpe)
{
    QStringList list{QStringLiteral("detalle")};
    if (cpe.tipoDoc == QLatin1String("09") && cpe.estado == QLatin1String("EN_PROCESO"))
        list << QStringLiteral("consultar");
    list << QStringLiteral("xml");
    if (cpe.aceptado)
        list << QStringLiteral("cdr");
    return list;
}

// An empty answer tells mostrar() to show the list. An error wins even when earlier documents are
// still held. Being offline gives a message only when there is nothing to list, so the documents
// of an earlier load stay visible.
QString ElectronicosScreen::mensajeLista() const
{
    if (m_loading)
        return {};
    if (m_error)
        return *m_error;
    if (m_documentos.isEmpty()) {
        return m_verificacion && m_verificacion->sinConexion
                   ? QStringLiteral("Sin conexión: no se puede cargar el historial.")
                   : QStringLiteral("Aún no hay comprobantes electrónicos.");
    }
    return {};
}

// Redraws everything from the fields and fetches nothing, so it can be called after any change to
// them. The order of the cases matters: loading first, then a message, then the list.
void ElectronicosScreen::mostrar()
{
    // The verification card.
    if (m_panel) {
        // Taken out of the layout at once, because deleteLater() leaves the old panel alive until
        // the event loop runs and it would still hold position 0.
        m_verifRow->removeWidget(m_panel);
        m_panel->deleteLater();
    }
    if (m_verificacion) {
        m_panel = new VerificacionPanel(*m_verificacion, std::nullopt, true, m_verifCard);
        m_verifRow->insertWidget(0, m_panel, 1);
        // Position 1 is now the constructor's stretch. Setting it to 0 gives the spare width to
        // the panel, with the refresh button still at the end.
        m_verifRow->setStretch(1, 0);
    }
    m_verifCard->setVisible(m_verificacion.has_value());

    m_colaCard->setVisible(m_pending >= 1);
    m_colaTitulo->setText(Plural::count(m_pending, QStringLiteral("solicitud esperando internet"),
                                         QStringLiteral("solicitudes esperando internet")));

    // Done even while loading, so the model and m_documentos hold the same rows; clicks use the
    // view's row number to index m_documentos.
    m_model->setDocumentos(m_documentos);
    if (m_loading) {
        m_stack->setCurrentWidget(m_cargando);
        return;
    }
    const QString mensaje = mensajeLista();
    if (!mensaje.isEmpty()) {
        m_mensaje->setText(mensaje);
        m_mensaje->setStyleSheet(m_error ? QStringLiteral("color: %1; font-size: 14px;").arg(kRed700.name())
                                         : QStringLiteral("color: %1; font-size: 14px;").arg(Theme::mutedText.name()));
        m_stack->setCurrentWidget(m_mensaje);
        return;
    }
    m_stack->setCurrentWidget(m_listCard);
}

QCoro::Task<void> ElectronicosScreen::_load()
{
    QPointer<ElectronicosScreen> self(this);
    // Loads can overlap, for example when refresh is pressed twice. If the first takes number 3
    // and the second 4, the first finds 4 at the end and drops its results, so a slow old answer
    // cannot replace a newer one.
    const int generation = ++m_loadGeneration;
    // A copy, kept for the whole coroutine, so the three requests below concern the same company
    // even if the session changes meanwhile.
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    m_loading = true;
    m_error.reset();
    mostrar();

    const Verificacion verificacion = co_await m_facturacion.verificar(*company);
    if (!self)
        co_return;
    // Results are collected in locals until the last check, so a load that has been overtaken
    // changes none of the fields it would have filled.
    int pending = m_pending;
    try {
        pending = co_await m_facturacion.pendientesEnCola(*company);
    } catch (const AppError&) {
        // The card keeps its last count.
    }
    if (!self)
        co_return;
    // Starts from the current documents, so without a connection, or when the request fails, the
    // old ones are kept. After a failure they stay in the field, but the error message is what
    // shows.
    QList<CpeInfo> documentos = m_documentos;
    std::optional<QString> error;
    if (!verificacion.sinConexion) {
        try {
            documentos = co_await m_facturacion.listar(*company);
        } catch (const FacturacionException& e) {
            error = e.mensaje;
        } catch (const AppError&) {
            error = QStringLiteral("No se pudo cargar la lista.");
        } catch (...) {
            // A fault: written down, and the screen still leaves loading.
            writeBackgroundFailure(std::current_exception());
            error = QStringLiteral("No se pudo cargar la lista.");
        }
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    // No await from here on, so the fields change together and mostrar() never draws a mixture of
    // two loads.
    m_verificacion = verificacion;
    m_pending = pending;
    m_documentos = documentos;
    m_error = error;
    m_loading = false;
    mostrar();
}

// Turns a left-button release on a row into the menu or the detail. With a viewport 600 wide, x
// from 552 on opens the menu, matching the 48 that the delegate reserves for the mark. Other
// buttons and clicks below the last row go on to normal handling.
bool ElectronicosScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lista->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_lista->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid()) {
            if (me->position().x() >= m_lista->viewport()->width() - CpeRowDelegate::menuWidth)
                abrirMenu(index.row(), me->globalPosition().toPoint());
            else
                fireAndForget(_accion(index.row(), QStringLiteral("detalle")));
            // Consumed, so the view does not also treat this release as a click of its own.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns null for a row that does not exist. popup() does not wait, so the menu is still open on
// return; it deletes itself on closing, and the returned pointer must not be used after that.
QMenu* ElectronicosScreen::abrirMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= m_documentos.size())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cpeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QHash<QString, QString> textos = {
        {QStringLiteral("detalle"), QStringLiteral("Ver detalle")},
        {QStringLiteral("consultar"), QStringLiteral("Consultar estado en SUNAT")},
        {QStringLiteral("xml"), QStringLiteral("Descargar XML")},
        {QStringLiteral("cdr"), QStringLiteral("Descargar CDR")},
    };
    for (const QString& a : acciones(m_documentos.at(row))) {
        QAction* act = menu->addAction(textos.value(a));
        act->setData(a);
        connect(act, &QAction::triggered, this, [this, row, a]() { fireAndForget(_accion(row, a)); });
    }
    // A null point, which is also (0, 0), means no position was given, and the menu opens at the
    // centre of the screen widget.
    menu->popup(globalPos.isNull() ? mapToGlobal(rect().center()) : globalPos);
    return menu;
}

QCoro::Task<void> ElectronicosScreen::_accion(int row, QString accion)
{
    if (row < 0 || row >= m_documentos.size())
        co_return;
    // A copy, not a reference: a load may replace the list while the dialog or request started
    // here is still waiting. A code that matches none of the branches does nothing.
    const CpeInfo cpe = m_documentos.at(row);
    if (accion == QLatin1String("detalle"))
        co_await _detalle(cpe);
    else if (accion == QLatin1String("consultar"))
        co_await _consultar(cpe);
    else if (accion == QLatin1String("xml") || accion == QLatin1String("cdr"))
        co_await _descargar(cpe, accion);
}

QCoro::Task<void> ElectronicosScreen::_detalle(CpeInfo cpe)
{
    // The status comes first, and each further section adds its own line breaks only when it has
    // content. The final trimmed() removes the breaks left at the end when later sections are
    // missing.
    QString texto = _estado(cpe) + QLatin1Char('\n');
    if (cpe.mensaje && !cpe.mensaje->isEmpty())
        texto += QLatin1Char('\n') + *cpe.mensaje + QLatin1Char('\n');
    if (!cpe.observaciones.isEmpty()) {
        texto += QStringLiteral("\nObservaciones:");
        for (const QString& o : cpe.observaciones)
            texto += QStringLiteral("\n- ") + o;
        texto += QLatin1Char('\n');
    }
    if (!cpe.hash.isEmpty())
        texto += QStringLiteral("\nHash: ") + cpe.hash;
    if (cpe.numeroAnulacion)
        texto += QStringLiteral("\nAnulado con: ") + *cpe.numeroAnulacion;
    QDialog* dialog = avisoDialog(window(), QStringLiteral("detalleDialog"), QStringLiteral("description"),
                                  _color(cpe), _tipoNombre(cpe), texto.trimmed(), QStringLiteral("Cerrar"), false, 440);
    co_await mostrarYCerrar(dialog);
}

QCoro::Task<void> ElectronicosScreen::_consultar(CpeInfo cpe)
{
    QPointer<ElectronicosScreen> self(this);
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    QString mensaje;
    // Assumed to have failed until an answer arrives, so each handler needs to set only the text.
    bool error = true;
    try {
        const CpeInfo answer = co_await m_facturacion.consultarGuia(*company, cpe.id);
        mensaje = answer.numero + QStringLiteral(": ") + _estado(answer);
        error = false;
    } catch (const FacturacionException& e) {
        mensaje = e.text();
    } catch (const AppError&) {
        mensaje = QStringLiteral("Sin conexión");
    }
    if (!self)
        co_return;
    showSnack(this, mensaje, error);
    // Runs after a failure too, so the row and the verification are fetched again in either case.
    co_await _load();
}

QCoro::Task<void> ElectronicosScreen::_descargar(CpeInfo cpe, QString tipo)
{
    QPointer<ElectronicosScreen> self(this);
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    // Being optional keeps a failed download apart from a file of zero bytes, which would still be
    // offered for saving.
    std::optional<QByteArray> bytes;
    QString fallo;
    try {
        bytes = co_await m_facturacion.descargar(*company, cpe.id, tipo);
    } catch (const FacturacionException& e) {
        fallo = e.text();
    } catch (const AppError&) {
        fallo = QStringLiteral("No se pudo descargar");
    }
    if (!self)
        co_return;
    if (!bytes) {
        showSnack(this, fallo, true);
        co_return;
    }
    FileDialogs::Request request;
    request.title = QStringLiteral("Guardar ") + tipo.toUpper();
    // The action code doubles as the type asked of the service, but a CDR is saved as a zip, so
    // the extension is chosen separately.
    const QString extension = tipo == QLatin1String("cdr") ? QStringLiteral("zip") : QStringLiteral("xml");
    request.suggestedName = nombreArchivo(cpe.numero, extension);
    request.extensions = QStringList{extension};
    const std::optional<QString> path = co_await FileDialogs::askSavePath(request);
    // The screen may also have gone while the save dialog was open. Cancelling that dialog ends
    // here without a message.
    if (!self || !path)
        co_return;
    if (FileDialogs::writeFile(*path, *bytes))
        showSnack(this, QStringLiteral("Archivo guardado"));
    else
        showSnack(this, QStringLiteral("No se pudo guardar el archivo"), true);
}

QCoro::Task<void> ElectronicosScreen::_abrir(QString tipoDoc, Formulario formulario)
{
    // A second click is ignored until the first run has ended, including its form, result dialog
    // and reload, so two forms cannot be open together.
    if (m_abriendo)
        co_return;
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    QPointer<ElectronicosScreen> self(this);
    m_abriendo = true;
    // Clears the flag however the coroutine ends, by any co_return or by an exception, so the
    // entry buttons cannot stay blocked. The pointer covers the case where the screen was
    // destroyed first.
    struct Fin {
        QPointer<ElectronicosScreen> s;
        ~Fin()
        {
            if (s)
                s->m_abriendo = false;
        }
    } fin{self};

    // The last verification is reused when there is one, so the form opens without waiting for the
    // network; otherwise it is requested now.
    Verificacion verificacion;
    if (m_verificacion)
        verificacion = *m_verificacion;
    else
        verificacion = co_await m_facturacion.verificar(*company);
    if (!self)
        co_return;
    if (!verificacion.puedeEmitir(tipoDoc)) {
        // The reason this type is blocked, not only the company's state.
        std::optional<QString> bloqueado = tipoDoc;
        co_await mostrarVerificacion(this, verificacion, bloqueado);
        co_return;
    }

    // The window owns the form, so it can disappear while it is awaited; it is then treated as
    // having nothing to send.
    QPointer<DocumentoDialog> dialog;
    switch (formulario) {
    case Formulario::nota:
        dialog = new NotaDialog(m_auth.database(), *company, window());
        break;
    case Formulario::retencion:
        dialog = new RetPercDialog(m_auth.database(), QStringLiteral("retencion"), *company, window());
        break;
    case Formulario::percepcion:
        dialog = new RetPercDialog(m_auth.database(), QStringLiteral("percepcion"), *company, window());
        break;
    case Formulario::guia:
        dialog = new GuiaDialog(m_auth.database(), *company, window());
        break;
    }
    const int result = co_await openDialog(dialog.data());
    if (!self || !dialog)
        co_return;
    // Hidden but not yet deleted, because the fields are still to be read.
    dialog->hide();
    // Stays empty when the form was cancelled, and nothing is sent in that case. The list is
    // reloaded either way.
    std::function<QCoro::Task<CpeInfo>()> operacion;
    if (result == QDialog::Accepted) {
        const Company c = *company;
        if (auto* nota = qobject_cast<NotaDialog*>(dialog.data())) {
            // The body is built while the form still exists, and the function keeps its own copies
            // of company and body. It points to the service and not to the form, so the form can
            // be deleted before the request starts.
            const ojson body = CuerposFact::nota(c, nota->datos());
            operacion = [f = &m_facturacion, c, body]() { return f->emitirNota(c, body); };
        } else if (auto* rp = qobject_cast<RetPercDialog*>(dialog.data())) {
            const ojson body = CuerposFact::retPerc(rp->datos());
            const QString clase = rp->clase();
            operacion = [f = &m_facturacion, c, clase, body]() { return f->emitirRetPerc(c, clase, body); };
        } else if (auto* guia = qobject_cast<GuiaDialog*>(dialog.data())) {
            const ojson body = CuerposFact::guia(guia->datos());
            operacion = [f = &m_facturacion, c, body]() { return f->emitirGuia(c, body); };
        }
    }
    dialog->deleteLater();
    if (operacion)
        co_await _resultado(operacion);
    if (self)
        co_await _load();
}

// Runs the request and shows one of three outcomes: a document in cpe, a reason in rechazo, or
// neither, which means no usable answer came. Taking the function by value keeps the company and
// body it captured alive until the request has ended.
QCoro::Task<void> ElectronicosScreen::_resultado(std::function<QCoro::Task<CpeInfo>()> operacion)
{
    QPointer<ElectronicosScreen> self(this);
    std::optional<CpeInfo> cpe;
    std::optional<QString> rechazo;
    try {
        cpe = co_await operacion();
    } catch (const FacturacionException& e) {
        rechazo = e.text();
    } catch (const TransportError&) {
        // No network or a time-out: nothing is queued.
    } catch (const RespuestaIlegible&) {
        // An answer that names no document: nothing is queued.
    } catch (const std::exception& e) {
        // Anything else is said as it is, not as a lost connection.
        rechazo = errorText(e);
    }
    if (!self)
        co_return;
    if (cpe) {
        // Having a document does not mean it was accepted. An accepted one gets the green check
        // and no service message; any other gets the orange mark and, when present, the message
        // below the status.
        QString texto = _estado(*cpe);
        if (cpe->mensaje && !cpe->mensaje->isEmpty() && !cpe->aceptado)
            texto += QStringLiteral("\n\n") + *cpe->mensaje;
        QDialog* dialog = avisoDialog(window(), QStringLiteral("resultadoDialog"),
                                      cpe->aceptado ? QStringLiteral("check_circle") : QStringLiteral("info"),
                                      cpe->aceptado ? kGreen700 : kOrange800, _tipoNombre(*cpe), texto,
                                      QStringLiteral("Aceptar"), true, 360);
        co_await mostrarYCerrar(dialog);
    } else if (rechazo) {
        QDialog* dialog = avisoDialog(window(), QStringLiteral("emisionErrorDialog"), QStringLiteral("error"), kRed700,
                                      QStringLiteral("No se pudo emitir"), *rechazo, QStringLiteral("Entendido"),
                                      false, 440);
        co_await mostrarYCerrar(dialog);
    } else {
        showSnack(this, sinConexionEmision(), true);
    }
}

QCoro::Task<void> ElectronicosScreen::_enviarCola()
{
    QPointer<ElectronicosScreen> self(this);
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    // A failure counts as nothing sent, which is why the second message names both possibilities.
    // The reload then brings the queue card and the list up to date.
    int enviados = 0;
    try {
        enviados = co_await m_facturacion.procesarCola(*company);
    } catch (const AppError&) {
        enviados = 0;
    }
    if (!self)
        co_return;
    if (enviados > 0)
        showSnack(this, Plural::count(enviados, QStringLiteral("solicitud enviada"), QStringLiteral("solicitudes enviadas")));
    else
        showSnack(this, QStringLiteral("No hay solicitudes por enviar o sigue sin conexión"));
    co_await _load();
}

// The context and date are passed on unchanged; an empty result means no date was chosen.
QCoro::Task<std::optional<QDate>> ElectronicosScreen::_fecha(QWidget* context, QDate inicial)
{
    co_return co_await FechaPicker::elegir(context, inicial);
}

QCoro::Task<std::optional<Customer>> ElectronicosScreen::_elegirCliente(AppDatabase& db, QWidget* context, QString companyId)
{
    co_return co_await ClientePicker::elegir(db, context, companyId);
}

QCoro::Task<void> ElectronicosScreen::mostrarVerificacion(QWidget* context, Verificacion verificacion,
                                                         std::optional<QString> tipoDoc)
{
    // The leading :: is needed: without it the name would find this member first and the call
    // would recurse for ever. The arguments are held by value because the caller may move on while
    // the dialog is open.
    co_await ::mostrarVerificacion(context, verificacion, std::move(tipoDoc));
}
