/*
 * Shows the sales history with its search, date range and export, and runs what a row's click or
 * menu asks for. A change of range or query starts _loadTask, which gathers sales, documents and
 * queue state, fills the model and refreshes header and body. Row signals go through runAction to
 * coroutines that wait for dialogs, the database or the invoicing service, tell the result in a
 * snack and, where data may have changed, load again. The screen can be destroyed during such a
 * wait, so they hold a QPointer that turns null with it.
 */
#include "ui/sales/sales_screen.h"

#include "core/plural.h"
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "services/escpos/cash_drawer.h"
#include "services/invoicing/facturacion_service.h"
#include "services/receipt/receipt_service.h"
#include "services/receipt/slip_document.h"
#include "services/returns/return_service.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/sales/amounts.h"
#include "ui/sales/return_dialog.h"
#include "ui/sales/sale_dialogs.h"
#include "ui/sales/sales_rows.h"
#include "ui/sales/sales_rules.h"
#include "ui/printing/direct_print_prompt.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_header.h"
#include "data/report_lists.h"
#include "ui/reports/export_button.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// A service's text in a message at the bottom of the window stays short.
QString bounded(const QString& text)
{
    // The ellipsis counts towards the limit: a text of 301 characters becomes its first 299 plus
    // the ellipsis, 300 in all.
    constexpr int limit = 300;
    return text.size() <= limit ? text : text.left(limit - 1) + QChar(0x2026);
}

QString documentMessage(const CpeInfo& cpe)
{
    return bounded(cpe.numero + QStringLiteral(": ") + cpe.estadoTexto());
}

} // namespace

// m_repo is built from the company and user ids of this moment, empty strings where there is none,
// whereas the methods below ask m_auth again each time they need the company.
SalesScreen::SalesScreen(AuthProvider& auth, SyncProvider& sync, FacturacionService& facturacion, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_sync(sync),
      m_facturacion(facturacion),
      m_repo(auth.database(), auth.company() ? auth.company()->id : QString(), auth.user() ? auth.user()->id : QString())
{
    setObjectName(QStringLiteral("salesScreen"));
    const QDate today = QDate::currentDate();
    m_range = Range{today, today};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* rangeBox = new QWidget(this);
    auto* rangeRow = new QHBoxLayout(rangeBox);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->setSpacing(4);
    m_rangeButton = new QPushButton(Theme::icon(QStringLiteral("calendar_month"), Theme::seed, 18), QString(), rangeBox);
    m_rangeButton->setObjectName(QStringLiteral("rangeButton"));
    m_clearRange = new QToolButton(rangeBox);
    m_clearRange->setObjectName(QStringLiteral("clearRangeButton"));
    m_clearRange->setIcon(Theme::icon(QStringLiteral("close"), Theme::mutedText, 18));
    m_clearRange->setToolTip(QStringLiteral("Quitar filtro de fechas"));
    m_clearRange->setAutoRaise(true);
    rangeRow->addWidget(m_rangeButton);
    rangeRow->addWidget(m_clearRange);
    connect(m_rangeButton, &QPushButton::clicked, this, [this]() { fireAndForget(_chooseRange()); });
    connect(m_clearRange, &QToolButton::clicked, this, [this]() { setRange(std::nullopt); });

    // The sales of the range on view; a seller's own only.
    auto source = [this]() -> QCoro::Task<ReportTable> {
        // Range and user are read when the export runs, not when the button is made, so the table
        // follows the range then on view. The search text is not passed on: the export covers the
        // whole range even while the list is filtered.
        std::optional<ReportPeriod> period;
        if (m_range)
            period = ReportPeriod{m_range->first, m_range->second};
        std::optional<QString> userId;
        if (m_auth.user() && !m_auth.user()->isAdmin())
            userId = m_auth.user()->id;
        const ReportLists lists(m_auth.database(), m_auth.company() ? m_auth.company()->id : QString(), QString());
        co_return co_await lists.sales(period, userId);
    };
    // Also evaluated on demand; without a range the period part of the name is empty.
    auto naming = [this] {
        return std::pair{QStringLiteral("Ventas"),
                         m_range ? ReportPeriod{m_range->first, m_range->second}.fileText() : QString()};
    };
    auto* exporter = new ExportButton(source, naming, [this]() { return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/"); }, this);
    m_header = new ScreenHeader(QStringLiteral("Ventas"), QString(), {rangeBox, exporter}, this);
    m_header->setObjectName(QStringLiteral("salesHeader"));
    column->addWidget(m_header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("salesSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por cliente o número de comprobante..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::mutedText, 20), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    // Each keystroke starts a load without stopping the one before; the generation check in
    // _loadTask drops the results that come too late.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        _load();
    });

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("salesBody"));
    auto* loadingPage = new QWidget(m_body);
    loadingPage->setObjectName(QStringLiteral("salesLoading"));
    auto* loadingLine = new QVBoxLayout(loadingPage);
    loadingLine->addWidget(new Spinner(32, Theme::seed, loadingPage), 0, Qt::AlignCenter);
    auto* emptyPage = new QWidget(m_body);
    emptyPage->setObjectName(QStringLiteral("salesEmpty"));
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addWidget(new EmptyState(QStringLiteral("receipt_long"), QStringLiteral("Sin ventas en este período"),
                                          QStringLiteral("Las ventas que registres aparecerán aquí."), nullptr,
                                          emptyPage));
    m_model = new SalesRowsModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("salesList"));
    m_list->setModel(m_model);
    // setItemDelegate does not take ownership; the delegate lives as long as the list because its
    // constructor makes the list its parent.
    auto* delegate = new SaleRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // Lays the rows out again when the list is resized, which the delegate needs because its row
    // height depends on the width at which chips wrap.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid %1; border-radius: 16px; }")
                              .arg(Theme::border.name()));
    connect(delegate, &SaleRowDelegate::rowClicked, this, [this](int row) { runAction(QStringLiteral("detail"), row); });
    connect(delegate, &SaleRowDelegate::reprintRequested, this,
            [this](int row) { runAction(QStringLiteral("reprint"), row); });
    connect(delegate, &SaleRowDelegate::menuRequested, this,
            [this](int row, const QPoint& pos) { openRowMenu(row, pos); });
    // _showState selects these pages by index, so the order must stay: 0 loading, 1 empty, 2 list.
    m_body->addWidget(loadingPage);
    m_body->addWidget(emptyPage);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    _updateRangeButton();
    _showState();
    _load();
}

QString SalesScreen::_symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

void SalesScreen::_showState()
{
    // The count in the subtitle includes voided sales while the total leaves them out: one valid
    // sale of 50.00 and one voided of 20.00 read as two receipts and a total of 50.00.
    const qint64 total = SalesRules::validTotalCents(m_model->sales());
    m_header->setSubtitle(Plural::count(m_model->rowCount(), QStringLiteral("comprobante"), QStringLiteral("comprobantes")) +
                          QStringLiteral(" · Total ") +
                          Amounts::format(total, _symbol()));
    // The indicator stands in for the list only until the first load ends;
    // later loads keep the list shown until their result replaces it.
    if (m_loading && !m_loadedOnce)
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 2);
}

void SalesScreen::_updateRangeButton()
{
    if (m_range) {
        m_rangeButton->setText(m_range->first.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" — ") +
                               m_range->second.toString(QStringLiteral("dd/MM/yyyy")));
    } else {
        m_rangeButton->setText(QStringLiteral("Todas las fechas"));
    }
    m_clearRange->setVisible(m_range.has_value());
}

void SalesScreen::setRange(std::optional<Range> range)
{
    // Keeps first <= second, on which the bounds in _loadTask rely: 10 March to 5 March becomes 5
    // to 10 March. An empty range means no date limit.
    if (range && range->second < range->first)
        std::swap(range->first, range->second);
    m_range = range;
    _updateRangeButton();
    _load();
}

void SalesScreen::_load()
{
    fireAndForget(_loadTask());
}

// Overlapping loads are told apart by number. If load 4 is still waiting when load 5 starts,
// m_generation is 5 by the time 4 resumes, so 4 leaves the model, the flags and the header alone
// and load 5 fills them.
QCoro::Task<void> SalesScreen::_loadTask()
{
    QPointer<SalesScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    // A copy in the coroutine's own frame, so the query under way does not depend on a member of a
    // screen that may be destroyed meanwhile.
    const SaleRepo repo = m_repo;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    if (m_range) {
        start = SalesRules::rangeStart(m_range->first);
        end = SalesRules::rangeEnd(m_range->second);
    }
    QString query = m_query;
    QList<Sale> sales = co_await repo.history(start, query, end);
    if (!self)
        co_return;

    // Every cached document at once, then waiting for all.
    std::vector<QCoro::Task<std::optional<CpeInfo>>> lookups;
    // A QCoro task starts running when it is created, so the lookups overlap and the wait is not
    // the sum of them.
    lookups.reserve(sales.size());
    for (const Sale& s : sales)
        lookups.push_back(m_facturacion.cacheDeVenta(s.id));
    QHash<QString, CpeInfo> documents;
    // Awaited in the order they were started, so lookup i belongs to sale i. A sale without a
    // cached document gets no entry, and documentOf then returns nothing for it.
    for (size_t i = 0; i < lookups.size(); ++i) {
        std::optional<CpeInfo> doc = co_await std::move(lookups[i]);
        if (doc)
            documents.insert(sales.at(int(i)).id, std::move(*doc));
    }
    QSet<QString> queued;
    // The awaits in the loop may have outlasted the screen, so it is tested before m_auth is read.
    if (self && m_auth.company()) {
        Company company = *m_auth.company();
        queued = co_await m_facturacion.ventasEnCola(std::move(company));
    }
    // Only the newest load fills the list.
    if (!self || generation != m_generation)
        co_return;
    // The sending set is read here, with no wait between reading and filling, so it matches the
    // moment the list is shown; the queued set was fetched just before.
    m_model->setSales(std::move(sales), std::move(documents), std::move(queued), _symbol(),
                      m_facturacion.ventasEnEnvio());
    m_loading = false;
    m_loadedOnce = true;
    _showState();
    // The shell's sync badge counts the changes just made (a void).
    if (m_auth.company())
        fireAndForget(m_sync.refreshPending(m_auth.company()->id));
    emit loaded();
    // The configuration is fetched again after a completed load unless a fetch is still running.
    // It decides whether the issue entries are offered, so a change shows the next time a menu is
    // opened.
    if (!m_configLoading)
        fireAndForget(_loadConfig());
}

QCoro::Task<void> SalesScreen::_loadConfig()
{
    if (!m_auth.company())
        co_return;
    QPointer<SalesScreen> self(this);
    m_configLoading = true;
    // Clears the flag however the coroutine ends, by return or by exception; left set, it would
    // keep later loads from fetching the configuration. The early return above comes before the
    // flag is set and so needs no clearing.
    struct Done {
        QPointer<SalesScreen> screen;
        ~Done()
        {
            if (screen)
                screen->m_configLoading = false;
        }
    } done{self};
    Company company = *m_auth.company();
    FactConfig config = co_await m_facturacion.config(std::move(company));
    if (self)
        m_config = std::move(config);
}

QCoro::Task<void> SalesScreen::_chooseRange()
{
    QPointer<SalesScreen> self(this);
    const QDate today = QDate::currentDate();
    auto* dialog = new DateRangeDialog(m_range ? m_range->first : today, m_range ? m_range->second : today, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, so its dates are copied while it still exists, in the
    // accepted handler. Handler and coroutine share the copy, which stays empty when the dialog is
    // cancelled.
    auto chosen = std::make_shared<std::optional<Range>>();
    connect(dialog, &QDialog::accepted, dialog, [dialog, chosen]() { *chosen = Range{dialog->start(), dialog->end()}; });
    const int result = co_await openDialog(dialog);
    if (self && result == QDialog::Accepted && *chosen)
        setRange(**chosen);
}

QStringList SalesScreen::menuValues(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const Sale& sale = m_model->saleAt(row);
    // The queued set is as old as the last load, while enEnvio is asked now; either one is enough
    // to hold back a second document.
    const bool onItsWay = m_model->isQueued(sale.id) || m_facturacion.enEnvio(sale.id);
    QStringList values = SalesRules::menuValues(sale, m_model->documentOf(sale.id), m_config.habilitado, onItsWay);
    // The rules do not know about users, so the two actions that undo a sale are taken out here.
    // runAction checks against this same list, which makes the permission hold there too.
    if (!m_auth.canVoidSales()) {
        values.removeAll(QStringLiteral("void"));
        values.removeAll(QStringLiteral("return"));
    }
    return values;
}

QMenu* SalesScreen::openRowMenu(int row, const QPoint& globalPos)
{
    const QStringList values = menuValues(row);
    if (values.isEmpty())
        return nullptr;
    struct Entry {
        QString label;
        QString icon;
        QColor colour;
    };
    // Needs an entry for each value SalesRules::menuValues can give; a value without one would
    // appear as an entry with no label, since QHash::value returns an empty Entry.
    const QHash<QString, Entry> entries{
        {QStringLiteral("detail"), {QStringLiteral("Ver detalle"), QStringLiteral("visibility"), Theme::text}},
        {QStringLiteral("emit03"),
         {QStringLiteral("Emitir boleta electrónica"), QStringLiteral("receipt"), Theme::text}},
        {QStringLiteral("emit01"),
         {QStringLiteral("Emitir factura electrónica"), QStringLiteral("description"), Theme::text}},
        {QStringLiteral("cpe_refresh"), {QStringLiteral("Consultar estado en SUNAT"), QStringLiteral("sync"), Theme::text}},
        {QStringLiteral("cpe_retry"), {QStringLiteral("Reintentar envío a SUNAT"), QStringLiteral("send"), Theme::text}},
        {QStringLiteral("cpe_credit_note"),
         {QStringLiteral("Emitir nota de crédito"), QStringLiteral("assignment_return"), Theme::error}},
        {QStringLiteral("return"),
         {QStringLiteral("Devolver productos"), QStringLiteral("assignment_return"), Theme::text}},
        {QStringLiteral("void"), {QStringLiteral("Anular venta"), QStringLiteral("block"), Theme::error}},
    };
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("saleRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& value : values) {
        const Entry e = entries.value(value);
        QAction* action = menu->addAction(Theme::icon(e.icon, e.colour, 18), e.label);
        action->setData(value);
    }
    // The list may be reloaded while the menu is open, so the menu keeps the sale's id and looks
    // up its row when an entry is chosen. If the sale has left the list, the row is -1 and
    // runAction does nothing.
    const QString saleId = m_model->saleAt(row).id;
    connect(menu, &QMenu::triggered, this, [this, saleId](QAction* action) {
        runAction(action->data().toString(), m_model->rowOf(saleId));
    });
    // popup returns at once and the choice arrives through triggered. The menu deletes itself on
    // closing, so the returned pointer is good only while it is open.
    menu->popup(globalPos);
    return menu;
}

void SalesScreen::runAction(const QString& value, int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because a load that ends during the action replaces the model's list and would leave
    // a reference dangling.
    const Sale sale = m_model->saleAt(row);
    // Detail and reprint change nothing in the sale and run without the guard. The other values
    // must still be in the sale's menu at this moment, as its state may have changed since the
    // menu was opened.
    if (value == QLatin1String("detail")) {
        fireAndForget(_detail(sale));
    } else if (value == QLatin1String("reprint")) {
        fireAndForget(_reprint(sale));
    } else if (menuValues(row).contains(value)) {
        // A second action on the same sale is dropped while the first one runs; actions on other
        // sales go ahead.
        if (m_busy.contains(sale.id))
            return;
        fireAndForget(_runGuarded(value, sale));
    }
}

// Value and sale are taken by copy because the coroutine goes on after runAction has returned. The
// id is marked busy before the first wait, so a quick second click already finds it.
QCoro::Task<void> SalesScreen::_runGuarded(QString value, Sale sale)
{
    QPointer<SalesScreen> self(this);
    m_busy.insert(sale.id);
    // Frees the sale however the action ends, including by exception. It holds its own copy of the
    // id because the sale is moved into the action below.
    struct Release {
        QPointer<SalesScreen> screen;
        QString id;
        ~Release()
        {
            if (screen)
                screen->m_busy.remove(id);
        }
    } release{self, sale.id};
    if (value == QLatin1String("emit03") || value == QLatin1String("emit01") || value == QLatin1String("cpe_retry")) {
        // Worked out before the call: the sale is moved there, and the order in which arguments
        // are evaluated is not fixed.
        QString kind = SalesRules::kindFor(value, m_model->documentOf(sale.id));
        co_await _emit(std::move(sale), std::move(kind));
    } else if (value == QLatin1String("cpe_refresh")) {
        co_await _refresh(std::move(sale));
    } else if (value == QLatin1String("void")) {
        co_await _void(std::move(sale));
    } else if (value == QLatin1String("return")) {
        co_await _return(std::move(sale));
    } else if (value == QLatin1String("cpe_credit_note")) {
        co_await _creditNoteOfVoidedSale(std::move(sale));
    }
}

QCoro::Task<void> SalesScreen::_detail(Sale sale)
{
    QPointer<SalesScreen> self(this);
    const SaleRepo repo = m_repo;
    Sale full = co_await repo.withItems(sale);
    if (!self)
        co_return;
    auto* dialog = new SaleDetailDialog(full, _symbol(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await openDialog(dialog);
    // reprintCode is 2, apart from QDialog's Rejected (0) and Accepted (1), so closing the dialog
    // does not print. The sale with its items is handed over, as it is not used here again.
    if (self && result == SaleDetailDialog::reprintCode)
        co_await _reprint(std::move(full));
}

QCoro::Task<void> SalesScreen::_reprint(Sale sale)
{
    QPointer<SalesScreen> self(this);
    if (!m_auth.company())
        co_return;
    const Company company = *m_auth.company();
    // Read before the first wait, while the screen certainly exists; the print uses the document
    // known at the click.
    const std::optional<CpeInfo> cpe = m_model->documentOf(sale.id);
    QString failure;
    ReceiptPrint done;
    // C++ does not allow co_await inside a catch handler, so the handler just stores the text and
    // the outcome is dealt with after the block. An empty text stands for success.
    try {
        const SaleRepo repo = m_repo;
        Sale full = co_await repo.withItems(sale);
        // Every print from the history is a reprint.
        done = co_await ReceiptService::printTicket(m_auth.database(), company, std::move(full), cpe, true);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self && !failure.isEmpty())
        showSnack(this, QStringLiteral("Error al imprimir: ") + bounded(failure), true);
    else if (self)
        co_await offerDirectPrint(this, m_auth, done);
}

QCoro::Task<void> SalesScreen::_emit(Sale sale, QString kind)
{
    QPointer<SalesScreen> self(this);
    if (!m_auth.company())
        co_return;
    const Company company = *m_auth.company();
    QString message;
    // Starts as an error, so the handlers need to set just the message; a returned document alone
    // can turn it off.
    bool error = true;
    try {
        const SaleRepo repo = m_repo;
        Sale full = co_await repo.withItems(sale);
        // The customer is built before full is moved into the call below. It may be empty, when
        // the sale holds no complete document type and number.
        std::optional<Customer> cliente = SalesRules::clienteDe(full);
        const CpeInfo cpe = co_await m_facturacion.emitirVenta(company, std::move(full), kind, std::move(cliente));
        message = documentMessage(cpe);
        // A pending document is not an error, as its answer is still to come; one neither accepted
        // nor pending is shown as an error with its state.
        error = !(cpe.aceptado || cpe.pendiente);
    } catch (const FacturacionException& e) {
        message = bounded(e.text());
    } catch (const FacturacionEncolada&) {
        message = QStringLiteral("Sin conexión con el servidor de facturación");
    } catch (const std::exception& e) {
        // A second document refused, a voided sale, a failed read.
        message = bounded(errorText(e));
    }
    if (!self)
        co_return;
    showSnack(this, message, error);
    // Loads after a failure too, since the attempt may have changed the sale's document or its
    // place in the queue.
    _load();
}

QCoro::Task<void> SalesScreen::_refresh(Sale sale)
{
    QPointer<SalesScreen> self(this);
    const std::optional<CpeInfo> doc = m_model->documentOf(sale.id);
    if (!doc || !m_auth.company())
        co_return;
    const Company company = *m_auth.company();
    // Three endings: an exception gives the fixed error text, a returned document gives its state,
    // and no document gives no message. In each of them the list is loaded again.
    std::optional<QString> message;
    bool failed = false;
    try {
        const std::optional<CpeInfo> now = co_await m_facturacion.actualizar(company, sale.id, doc->tipoDoc);
        if (now)
            message = documentMessage(*now);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        showSnack(this, QStringLiteral("No se pudo consultar"), true);
    else if (message)
        showSnack(this, *message);
    _load();
}

// An accepted document without a cancelling number must be annulled by a credit note first. A sale
// with no document, or one pending, refused or already annulled, goes the local way, which asks
// for confirmation instead of a reason.
QCoro::Task<void> SalesScreen::_void(Sale sale)
{
    const std::optional<CpeInfo> doc = m_model->documentOf(sale.id);
    if (doc && doc->aceptado && !doc->numeroAnulacion)
        co_await _voidWithCreditNote(std::move(sale), *doc);
    else
        co_await _voidLocally(std::move(sale));
}

// Gives nothing when the dialog is cancelled, when the screen is gone or when the trimmed text is
// shorter than 3 characters; callers then stop without a message and the sale stays as it was.
QCoro::Task<std::optional<QString>> SalesScreen::_askReason()
{
    QPointer<SalesScreen> self(this);
    auto* dialog = new VoidReasonDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto typed = std::make_shared<QString>();
    // Copied on acceptance, since the dialog is deleted as it closes and could not be asked
    // afterwards.
    connect(dialog, &QDialog::accepted, dialog, [dialog, typed]() { *typed = dialog->typed(); });
    const int result = co_await openDialog(dialog);
    if (!self || result != QDialog::Accepted)
        co_return std::nullopt;
    co_return SalesRules::reasonFrom(*typed);
}

// Turns failures into a value: either the note is returned, or nothing is and failure holds the
// text to show. It works on its parameters and not on the screen's members; the shared pointer
// keeps the text alive for both coroutines.
QCoro::Task<std::optional<CpeInfo>> SalesScreen::_creditNote(FacturacionService& facturacion, Company company,
                                                             Sale sale, CpeInfo doc, QString reason,
                                                             std::shared_ptr<QString> failure)
{
    try {
        co_return co_await facturacion.anular(company, sale.id, doc, reason);
    } catch (const FacturacionException& e) {
        *failure = bounded(e.text());
    } catch (const std::exception&) {
        *failure = QStringLiteral("Sin conexión: no se pudo emitir la nota de crédito");
    }
    co_return std::nullopt;
}

// Order matters: reason, credit note, then the voiding of the sale. If the note fails, the sale is
// not touched and stays valid, matching the document that still stands.
QCoro::Task<void> SalesScreen::_voidWithCreditNote(Sale sale, CpeInfo doc)
{
    QPointer<SalesScreen> self(this);
    if (!m_auth.company())
        co_return;
    const Company company = *m_auth.company();
    const std::optional<QString> reason = co_await _askReason();
    if (!self || !reason)
        co_return;

    auto failure = std::make_shared<QString>();
    const std::optional<CpeInfo> note = co_await _creditNote(m_facturacion, company, sale, doc, *reason, failure);
    QString message = *failure;
    // Cleared only after both steps have succeeded. A note that was issued followed by a failed
    // voiding is therefore shown as an error, with the text of the second step.
    bool error = true;
    if (note) {
        // The credit note exists: only now is the sale voided.
        try {
            co_await m_facturacion.anularVenta(company, sale, true);
            message = bounded(QStringLiteral("Anulada con nota de crédito ") + note->numero + QStringLiteral(" (") +
                              note->estadoTexto() + QLatin1Char(')'));
            error = false;
        } catch (const std::exception& e) {
            message = bounded(errorText(e));
        }
    }
    if (!self)
        co_return;
    showSnack(this, message, error);
    _load();
}

// For a sale that is already voided while its document still stands: the note alone is issued and
// the sale itself is not voided again.
QCoro::Task<void> SalesScreen::_creditNoteOfVoidedSale(Sale sale)
{
    QPointer<SalesScreen> self(this);
    const std::optional<CpeInfo> doc = m_model->documentOf(sale.id);
    // Checked again here because the model may have been reloaded since the menu was built.
    // Passing the check also guarantees that doc has a value, which the dereference below relies
    // on.
    if (!m_auth.company() || !SalesRules::needsCreditNote(sale, doc))
        co_return;
    const Company company = *m_auth.company();
    const std::optional<QString> reason = co_await _askReason();
    if (!self || !reason)
        co_return;
    auto failure = std::make_shared<QString>();
    const std::optional<CpeInfo> note = co_await _creditNote(m_facturacion, company, sale, *doc, *reason, failure);
    if (!self)
        co_return;
    if (note)
        showSnack(this, bounded(QStringLiteral("Nota de crédito ") + note->numero + QStringLiteral(" (") +
                                note->estadoTexto() + QLatin1Char(')')));
    else
        showSnack(this, *failure, true);
    _load();
}

QCoro::Task<void> SalesScreen::_voidLocally(Sale sale)
{
    QPointer<SalesScreen> self(this);
    const bool confirmed = co_await confirmDialog(
        this, QStringLiteral("Anular venta"),
        QStringLiteral("Se anulará %1 y el stock de los productos será devuelto. ¿Continuar?").arg(sale.receiptNumber()),
        QStringLiteral("Anular"), true);
    if (!self || !confirmed || !m_auth.company())
        co_return;
    const Company company = *m_auth.company();
    // Said before the wait starts, because the final message appears only once anularVenta has
    // finished.
    if (m_facturacion.enEnvio(sale.id))
        showSnack(this, QStringLiteral("Esperando la respuesta del servicio de facturación…"));
    QString message = QStringLiteral("Venta anulada");
    bool error = false;
    // Filled by the handler and acted on after the block, as a handler cannot co_await. The call
    // below gets a copy of the sale, because the credit note path still needs it.
    std::optional<CpeInfo> accepted;
    try {
        co_await m_facturacion.anularVenta(company, sale);
    } catch (const RequiereNotaCredito& e) {
        accepted = e.documento;
    } catch (const std::exception& e) {
        // Voided meanwhile on another computer, a failed write: said, and
        // the list shows the sale as it is now.
        message = bounded(errorText(e));
        error = true;
    }
    if (!self)
        co_return;
    // _voidWithCreditNote shows its own message and loads again, hence the return straight after
    // it. The user has confirmed by now but is still asked for the reason the note needs.
    if (accepted) {
        // The document sent meanwhile was accepted: only a credit note voids it.
        co_await _voidWithCreditNote(std::move(sale), *accepted);
        co_return;
    }
    showSnack(this, message, error);
    _load();
}

// Runs in stages: read the sale and what can still be returned, let the user choose, store the
// return, then open the drawer and print the slip. A failure in the first or third stage ends it;
// after the return is stored, device failures are merely reported.
QCoro::Task<void> SalesScreen::_return(Sale sale)
{
    QPointer<SalesScreen> self(this);
    if (!m_auth.company() || !m_auth.user())
        co_return;
    const Company company = *m_auth.company();
    const User user = *m_auth.user();
    const QString symbol = _symbol();
    // Declared outside the try block because the dialog and the later stages use them.
    Sale full;
    QList<ReturnableLine> lines;
    QString failure;
    try {
        const SaleRepo repo = m_repo;
        full = co_await repo.withItems(sale);
        const ReturnRepo returns(m_auth.database(), company.id, user.id);
        lines = co_await returns.returnable(sale.id);
    } catch (const std::exception& e) {
        failure = bounded(errorText(e));
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    // One credit part is enough: a sale paid partly in cash and partly on credit counts as on
    // account.
    bool onAccount = false;
    for (const PaymentSplit::Applied& p : full.payments)
        onAccount = onAccount || p.method == PaymentSplit::creditMethod;
    auto* dialog = new ReturnDialog(full, lines, full.customerId.has_value(), onAccount, symbol, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    struct Choice {
        QList<ReturnLine> lines;
        QString reason;
        QString method;
    };
    // The chosen lines, reason and refund method are copied together on acceptance, before the
    // dialog deletes itself.
    auto choice = std::make_shared<Choice>();
    connect(dialog, &QDialog::accepted, dialog, [dialog, choice]() {
        *choice = Choice{dialog->chosen(), dialog->reason(), dialog->refundMethod()};
    });
    const int result = co_await openDialog(dialog);
    // Accepting without a line chosen counts as cancelling, so no empty return is stored.
    if (!self || result != QDialog::Accepted || choice->lines.isEmpty())
        co_return;

    // Looked up after the dialog has closed, so a document that arrived with a load in the
    // meantime is taken into account.
    const std::optional<CpeInfo> document = m_model->documentOf(sale.id);
    ReturnService::Outcome outcome;
    try {
        outcome = co_await ReturnService::returnItems(m_facturacion, company, full, document, choice->lines, choice->reason,
                                                      choice->method, user);
    } catch (const std::exception& e) {
        failure = bounded(errorText(e));
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    QString message = QStringLiteral("Devolución registrada: ") + Amounts::format(outcome.saleReturn.total, symbol);
    bool error = false;
    // The return is stored in all four cases; they differ in what became of the credit note. Only
    // a refused note marks the message as an error, and outcome.note is dereferenced only when the
    // note was issued.
    switch (outcome.noteState) {
    case ReturnService::NoteState::Issued:
        message += QStringLiteral(" · Nota de crédito ") + outcome.note->numero;
        break;
    case ReturnService::NoteState::Queued:
        message += QStringLiteral(" · La nota de crédito se enviará al volver la conexión");
        break;
    case ReturnService::NoteState::Refused:
        message += QStringLiteral(" · Nota de crédito no emitida: ") + outcome.problem;
        error = true;
        break;
    case ReturnService::NoteState::None:
        break;
    }
    showSnack(this, bounded(message), error);
    // Started before the drawer and the printer, so the list shows the return without waiting for
    // either device.
    _load();
    try {
        co_await CashDrawer::afterRefund(m_auth.database(), outcome.saleReturn);
    } catch (const std::exception& e) {
        // The return is stored whatever the drawer did.
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showSnack(this, QStringLiteral("No se pudo abrir el cajón: ") + bounded(failure), true);
        // Cleared because the text is used again for the slip: left in place, a drawer failure
        // would be reported a second time as a printing error. The slip is printed even if the
        // drawer failed.
        failure.clear();
    }
    try {
        // The last argument tells the slip that its credit note is still queued; outcome.note goes
        // along as it is, set or not.
        co_await SlipDocument::print(m_auth.database(), company, SlipDocument::returnSlip(company, full, outcome.saleReturn, outcome.note,
                                                                       outcome.noteState == ReturnService::NoteState::Queued));
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self && !failure.isEmpty())
        showSnack(this, QStringLiteral("Error al imprimir: ") + bounded(failure), true);
}
