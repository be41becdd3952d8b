/*
 * Builds the cash screen and keeps its buttons, session table and movement text in step with the
 * till. A click starts a CashFlows coroutine and hands it to _run, which blocks the buttons, waits
 * for the end and then calls reload. The reload refreshes the till, reads the branch's sessions
 * and sets them in the model; choosing a row there triggers _showSelected, which fetches that
 * session's movements. m_busy and the table's current row are the shared state that
 * _refreshButtons turns into what is visible and enabled. The coroutines hold a QPointer to the
 * screen, because it can be destroyed while they wait.
 */
#include "ui/cash/cash_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/cash_session_repo.h"
#include "data/drawer_log.h"
#include "platform/file_dialogs.h"
#include "services/cash/cash_report_service.h"
#include "state/auth_provider.h"
#include "state/cash_till.h"
#include "ui/cash/cash_flows.h"
#include "ui/cash/cash_sessions_model.h"
#include "ui/theme/theme.h"
#include "ui/widgets/screen_header.h"
#include "ui/widgets/snack.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The kind does two jobs: it is the style class and it picks the icon's colour, white on a primary
// button and the theme's seed colour on the others.
QPushButton* button(const QString& name, const QString& icon, const QString& text, const QString& kind, QWidget* parent)
{
    auto* b = new QPushButton(Theme::icon(icon, kind == QLatin1String("primary") ? QColor(Qt::white) : Theme::seed, 18),
                              text, parent);
    b->setObjectName(name);
    Theme::setClass(b, kind);
    b->setMinimumHeight(40);
    return b;
}

QString kindLabel(const QString& kind)
{
    if (kind == QLatin1String("ingreso"))
        return QStringLiteral("Ingreso");
    if (kind == QLatin1String("retiro"))
        return QStringLiteral("Retiro");
    if (kind == QLatin1String("devolucion"))
        return QStringLiteral("Devolución");
    if (kind == QLatin1String("cobro"))
        return QStringLiteral("Cobro");
    // The fallback: a kind not matched above is also shown as an annulment, so a new kind needs
    // its own branch here.
    return QStringLiteral("Anulación");
}

// The latest openings of the drawer without a sale an administrator sees.
constexpr int openingsShown = 20;

} // namespace

// Creates the till first, since the table model needs its currency symbol, then the widgets, and
// connects the signals last. The first _refreshButtons sets the state to show while the first
// reload is still waiting for its data.
CashScreen::CashScreen(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("cashScreen"));
    // The till is a child of the screen, so it lives as long as the `this` and `m_till` handed to
    // the flows below.
    m_till = new CashTill(auth, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(new ScreenHeader(QStringLiteral("Caja"),
                                       QStringLiteral("Apertura, ingresos y retiros, y cierre de la caja de este computador"),
                                       {}, this));

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("cashCurrentCard"));
    Theme::setClass(card, QStringLiteral("card"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 14, 16, 14);
    m_status = new QLabel(card);
    m_status->setObjectName(QStringLiteral("cashStatus"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    cardColumn->addWidget(m_status);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_open = button(QStringLiteral("cashOpenButton"), QStringLiteral("lock_open"), QStringLiteral("Abrir caja"),
                    QStringLiteral("primary"), card);
    m_in = button(QStringLiteral("cashInButton"), QStringLiteral("add"), QStringLiteral("Ingreso de efectivo"),
                  QStringLiteral("outlined"), card);
    m_out = button(QStringLiteral("cashOutButton"), QStringLiteral("remove"), QStringLiteral("Retiro de efectivo"),
                   QStringLiteral("outlined"), card);
    m_x = button(QStringLiteral("cashXButton"), QStringLiteral("summarize"), QStringLiteral("Reporte X"),
                 QStringLiteral("outlined"), card);
    m_close = button(QStringLiteral("cashCloseButton"), QStringLiteral("lock"), QStringLiteral("Cerrar caja"),
                     QStringLiteral("primary"), card);
    for (QPushButton* b : {m_open, m_in, m_out, m_x, m_close})
        actions->addWidget(b);
    actions->addStretch(1);
    cardColumn->addLayout(actions);
    column->addWidget(card);

    auto* listTitle = new QLabel(QStringLiteral("Cajas de la sucursal"), this);
    Theme::setClass(listTitle, QStringLiteral("title"));
    column->addWidget(listTitle);
    // The model keeps the symbol it receives here; the movement lines ask the till for it each
    // time they are written.
    m_model = new CashSessionsModel(m_till->symbol(), this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("cashSessionsTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    column->addWidget(m_table, 2);

    m_movements = new QLabel(this);
    m_movements->setObjectName(QStringLiteral("cashMovements"));
    m_movements->setWordWrap(true);
    m_movements->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Theme::setClass(m_movements, QStringLiteral("muted"));
    column->addWidget(m_movements);
    auto* reportRow = new QHBoxLayout;
    m_print = button(QStringLiteral("cashPrintReport"), QStringLiteral("print"), QStringLiteral("Imprimir reporte"),
                     QStringLiteral("outlined"), this);
    m_save = button(QStringLiteral("cashSavePdf"), QStringLiteral("picture_as_pdf"), QStringLiteral("Guardar PDF"),
                    QStringLiteral("outlined"), this);
    reportRow->addWidget(m_print);
    reportRow->addWidget(m_save);
    reportRow->addStretch(1);
    column->addLayout(reportRow);

    m_openingsTitle = new QLabel(QStringLiteral("Aperturas del cajón sin venta"), this);
    Theme::setClass(m_openingsTitle, QStringLiteral("title"));
    column->addWidget(m_openingsTitle);
    // A few rows high, scrolled: the sessions above keep their room.
    m_openings = new QListWidget(this);
    m_openings->setObjectName(QStringLiteral("cashDrawerOpenings"));
    m_openings->setSelectionMode(QAbstractItemView::NoSelection);
    m_openings->setFocusPolicy(Qt::NoFocus);
    // Five text lines plus 12 pixels for frame and padding: with a line spacing of 16 the list
    // grows to 92 pixels at most, and further rows scroll.
    m_openings->setMaximumHeight(m_openings->fontMetrics().lineSpacing() * 5 + 12);
    column->addWidget(m_openings);
    // Hidden until reload knows whether the user is an administrator, so a seller never sees the
    // section flash up.
    m_openingsTitle->hide();
    m_openings->hide();

    connect(m_open, &QPushButton::clicked, this, [this]() { fireAndForget(_run(CashFlows::openTill(this, m_till))); });
    connect(m_in, &QPushButton::clicked, this,
            [this]() { fireAndForget(_run(CashFlows::moveCash(this, m_till, QStringLiteral("ingreso")))); });
    connect(m_out, &QPushButton::clicked, this,
            [this]() { fireAndForget(_run(CashFlows::moveCash(this, m_till, QStringLiteral("retiro")))); });
    connect(m_x, &QPushButton::clicked, this, [this]() { fireAndForget(_run(CashFlows::printX(this, m_till))); });
    connect(m_close, &QPushButton::clicked, this, [this]() { fireAndForget(_run(CashFlows::closeTill(this, m_till))); });
    // The id is read at the moment of the click, so a later change of row does not alter which
    // report is printed.
    connect(m_print, &QPushButton::clicked, this,
            [this]() { fireAndForget(_run(CashFlows::printReport(this, m_till, _selectedId()))); });
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_savePdf()); });
    // Print and save depend on a chosen row, so the buttons follow the selection at once, while
    // the movements arrive later from the database.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this]() {
        _refreshButtons();
        fireAndForget(_showSelected());
    });
    connect(m_till, &CashTill::changed, this, [this]() { _refreshButtons(); });
    _refreshButtons();
    fireAndForget(reload());
}

// With no current row the index gives -1, for which the model returns null, and the id comes back
// empty. Callers take an empty id to mean that nothing is chosen.
QString CashScreen::_selectedId() const
{
    const CashSession* s = m_model->sessionAt(m_table->currentIndex().row());
    return s ? s->id : QString();
}

// Derives each button from the till, the user, the selection and m_busy, keeping no state of its
// own, so it can be called at any time. For example, a seller looking at a till opened by someone
// else sees only the X report, while an administrator also gets the close button.
void CashScreen::_refreshButtons()
{
    const bool open = m_till->session().has_value();
    const bool mine = m_till->isMine();
    const bool admin = m_auth.user() && m_auth.user()->isAdmin();
    m_status->setText(m_till->loaded() ? m_till->statusText() : QStringLiteral("Cargando…"));
    m_open->setVisible(!open);
    // The open button is shown but disabled until the till has been read, because before that it
    // is not known whether a session is already open.
    m_open->setEnabled(m_till->loaded() && !m_busy);
    // Moving cash needs one condition more than closing: besides being the owner or an
    // administrator, mayMoveCash must agree.
    for (QPushButton* b : {m_in, m_out})
        b->setVisible(open && (mine || admin) && m_till->mayMoveCash());
    m_x->setVisible(open);
    m_close->setVisible(open && (mine || admin));
    for (QPushButton* b : {m_in, m_out, m_x, m_close})
        b->setEnabled(!m_busy);
    const bool selected = !_selectedId().isEmpty();
    m_print->setEnabled(selected && !m_busy);
    m_save->setEnabled(selected && !m_busy);
}

QCoro::Task<void> CashScreen::reload()
{
    // The members may be gone after any co_await, so self is tested before they are touched again.
    QPointer<CashScreen> self(this);
    if (!m_auth.company() || !m_auth.user() || !m_auth.branch())
        co_return;
    QString failure;
    QList<CashSession> sessions;
    // Read once before the waits, so that the query for the openings and the visibility of their
    // list rest on the same answer.
    const bool admin = m_auth.user()->isAdmin();
    QList<DrawerOpening> openings;
    // The reads run one after another under one try: the first that fails skips those after it,
    // and their lists stay empty.
    try {
        co_await m_till->refresh();
        if (!self)
            co_return;
        const CashSessionRepo repo(m_auth.database(), m_auth.company()->id, m_auth.user()->id);
        sessions = co_await repo.sessions(m_auth.branch()->id);
        if (self && admin)
            openings = co_await DrawerLog::recent(m_auth.database(), m_auth.company()->id, openingsShown, m_auth.branch()->id);
    } catch (const AppError& e) {
        // Only the text is kept here. The snack needs a living parent, so it waits for the check
        // of self below.
        failure = e.text();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        showSnack(this, failure, true);
    m_openingsTitle->setVisible(admin);
    m_openings->setVisible(admin);
    m_openings->clear();
    if (openings.isEmpty())
        m_openings->addItem(QStringLiteral("El cajón no se abrió sin venta en esta sucursal."));
    for (const DrawerOpening& o : openings)
        m_openings->addItem(QStringLiteral("%1  %2").arg(o.openedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                                         o.userName.isEmpty() ? QStringLiteral("-") : o.userName));
    // Taken before setSessions, because the model reset clears the table's current index and the
    // choice would be lost.
    const QString current = _selectedId();
    m_model->setSessions(sessions);
    // Finds the chosen session by id, since its row can move: if it was in row 0 and a newer
    // session is now listed above it, row 1 is selected. With nothing chosen before, the first row
    // is taken. Selecting a row after the reset also makes the table report a new current row,
    // which loads the movements again.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->sessionAt(row)->id == current || (current.isEmpty() && row == 0))
            m_table->selectRow(row);
    _refreshButtons();
}

// Wraps a till action so that the buttons are blocked while it runs and the screen is read again
// afterwards, whether it was done or cancelled. QCoro tasks start at once, so the action has
// already run up to its first wait when it arrives here.
QCoro::Task<void> CashScreen::_run(QCoro::Task<bool> action)
{
    QPointer<CashScreen> self(this);
    m_busy = true;
    _refreshButtons();
    co_await std::move(action);
    if (!self)
        co_return;
    // Cleared before reload, whose last step is _refreshButtons; with the flag still set, the
    // buttons would stay disabled.
    m_busy = false;
    co_await reload();
}

// Loads the movements of the chosen session. The id is copied at the start and compared after the
// wait, because the user can move to another row in the meantime.
QCoro::Task<void> CashScreen::_showSelected()
{
    QPointer<CashScreen> self(this);
    const QString id = _selectedId();
    if (id.isEmpty() || !m_auth.company() || !m_auth.user()) {
        m_movements->clear();
        co_return;
    }
    QList<CashMovement> moves;
    try {
        const CashSessionRepo repo(m_auth.database(), m_auth.company()->id, m_auth.user()->id);
        moves = co_await repo.movements(id);
    } catch (const AppError& e) {
        if (self)
            m_movements->setText(e.text());
        co_return;
    }
    // Drops a late answer: if the user clicks session A and then B, and A's movements arrive last,
    // they must not replace B's.
    if (!self || id != _selectedId())
        co_return;
    QStringList lines;
    // The five values go into one arg call, which fills the places in a single pass, so a reason
    // that itself contains "%1" is printed as typed.
    for (const CashMovement& m : moves)
        lines << QStringLiteral("%1  %2  %3  %4 (%5)")
                     .arg(m.date.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")), kindLabel(m.kind),
                          Cents::orZero(m.amount).format(m_till->symbol()), m.reason, m.userName);
    // Reasons and names are free text; as plain text, something like "<b>" in them is shown and
    // not read as markup.
    m_movements->setTextFormat(Qt::PlainText);
    m_movements->setText(lines.isEmpty() ? QStringLiteral("Sin ingresos, retiros ni anulaciones en esta caja.")
                                         : QStringLiteral("Movimientos:\n") + lines.join(u'\n'));
}

// Works on the session chosen at the start, even if the row changes while the dialog is open. It
// does not go through _run, so the till's buttons stay enabled and the list is not read again.
QCoro::Task<void> CashScreen::_savePdf()
{
    QPointer<CashScreen> self(this);
    const QString id = _selectedId();
    if (id.isEmpty())
        co_return;
    QString failure;
    try {
        // The report is fetched before asking for a path because the suggested file name comes
        // from it. It is moved into the PDF builder later and must not be used after that.
        CashReport report = co_await m_till->report(id);
        FileDialogs::Request request;
        request.title = QStringLiteral("Guardar reporte de caja");
        request.suggestedName = report.fileName();
        request.extensions = QStringList{QStringLiteral("pdf")};
        const std::optional<QString> path = co_await FileDialogs::askSavePath(request);
        // No path means that the user cancelled the dialog: the method ends without a message, as
        // nothing failed.
        if (!self || !path)
            co_return;
        const QByteArray pdf = co_await CashReportService::build(m_auth.database(), std::move(report), ReceiptPaper::a4Full);
        if (!FileDialogs::writeFile(*path, pdf))
            failure = QStringLiteral("No se pudo guardar el archivo.");
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return;
    // An empty failure text stands for success, and the same test decides whether the snack looks
    // like an error.
    showSnack(this, failure.isEmpty() ? QStringLiteral("Reporte guardado.") : failure, !failure.isEmpty());
}
