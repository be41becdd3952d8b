/*
 * Shows a report screen whose filters lead to _load, and paints the bar chart for reports per day.
 * A load reads the filters, runs the report asynchronously and passes the result to _show, which
 * fills the table, the message, the bars and the export button from the same data. m_table keeps
 * what is on show, and the export writes that without querying again. m_generation numbers the
 * loads so that only the newest may change the screen. Coroutines that wait hold a QPointer to the
 * screen, because it may be closed meanwhile.
 */
#include "ui/reports/reports_screen.h"

#include "core/cents.h"
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/branch_repo.h"
#include "data/product_repo.h"
#include "state/auth_provider.h"
#include "ui/reports/export_button.h"
#include "ui/sales/sale_dialogs.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/screen_header.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// The values are the positions of the entries in m_periodBox, so both orders must change together.
// range has no case of its own in _periodChosen and falls to the default branch.
enum PeriodIndex { today, yesterday, thisWeek, thisMonth, lastMonth, range };

} // namespace

DayBars::DayBars(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dayBars"));
    setMinimumHeight(120);
}

void DayBars::setDays(const QList<QDate>& days, const QList<qint64>& totals)
{
    m_days = days;
    m_totals = totals;
    update();
}

QSize DayBars::sizeHint() const
{
    return {400, 140};
}

void DayBars::paintEvent(QPaintEvent*)
{
    if (m_totals.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At least 1, so that a report with only zero or negative totals does not divide by zero.
    const qint64 top = std::max<qint64>(1, *std::max_element(m_totals.cbegin(), m_totals.cend()));
    const double labelHeight = 16;
    // Each total gets an equal slot and its bar 70 % of it, kept between 2 and 40 pixels. At a
    // width of 400, ten days give slots of 40 and bars of 28, with dates below; 31 days give slots
    // of about 12.9 and bars of 9, too narrow for dates.
    const double slot = double(width()) / m_totals.size();
    const double barWidth = std::max(2.0, std::min(40.0, slot * 0.7));
    const double area = height() - labelHeight - 4;
    QFont small = font();
    small.setPointSizeF(8);
    p.setFont(small);
    const bool label = slot >= 34;
    for (int i = 0; i < m_totals.size(); ++i) {
        // Heights are relative to the largest total: with an area of 120 and a top of 10000, a
        // total of 5000 is 60 pixels high. Negative totals count as 0, and the floor of 2 pixels
        // keeps a zero day visible.
        const double h = std::max(2.0, area * double(std::max<qint64>(0, m_totals.at(i))) / double(top));
        const QRectF bar(i * slot + (slot - barWidth) / 2, area - h, barWidth, h);
        QPainterPath path;
        path.addRoundedRect(bar, 3, 3);
        p.fillPath(path, Theme::seed);
        if (label && i < m_days.size()) {
            p.setPen(Theme::mutedText);
            p.drawText(QRectF(i * slot, area + 2, slot, labelHeight), Qt::AlignCenter,
                       m_days.at(i).toString(QStringLiteral("dd/MM")));
        }
    }
}

ReportsScreen::ReportsScreen(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("reportsScreen"));
    m_period = ReportPeriod::today();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    // The two stock reports ignore the chosen period, so their file name carries today's ISO date
    // instead. The title comes from the table on show.
    auto naming = [this]() {
        const std::optional<ReportKind> kind = _kind();
        const bool now = kind && (*kind == ReportKind::stock || *kind == ReportKind::belowMinimum);
        return std::pair{m_table.title, now ? QDate::currentDate().toString(Qt::ISODate) : m_period.fileText()};
    };
    m_export = new ExportButton([this]() { return _current(); }, naming, [this]() { return _symbol(); }, this);
    m_header = new ScreenHeader(QStringLiteral("Reportes"), m_period.text(), {m_export}, this);
    m_header->setObjectName(QStringLiteral("reportsHeader"));
    column->addWidget(m_header);

    auto* filters = new QHBoxLayout();
    filters->setSpacing(8);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("reportKind"));
    // Filled before the signals are connected below, so the first entry does not start a load; the
    // _load at the end does. The kind is stored as item data, which _kind and setReport rely on.
    if (m_auth.user()) {
        for (const ReportChoice& c : ReportRunner::choicesFor(*m_auth.user()))
            m_kind->addItem(c.label, int(c.kind));
    }
    m_periodBox = new QComboBox(this);
    m_periodBox->setObjectName(QStringLiteral("reportPeriod"));
    m_periodBox->addItems({QStringLiteral("Hoy"), QStringLiteral("Ayer"), QStringLiteral("Esta semana"),
                           QStringLiteral("Este mes"), QStringLiteral("Mes pasado"), QStringLiteral("Rango…")});
    m_branch = new QComboBox(this);
    m_branch->setObjectName(QStringLiteral("reportBranch"));
    m_branch->addItem(QStringLiteral("Todas las sucursales"), QString());
    m_kardexSearch = new QLineEdit(this);
    m_kardexSearch->setObjectName(QStringLiteral("kardexSearch"));
    m_kardexSearch->setPlaceholderText(QStringLiteral("Producto: nombre, código o SKU"));
    m_kardexProduct = new QComboBox(this);
    m_kardexProduct->setObjectName(QStringLiteral("kardexProduct"));
    m_kardexProduct->setMinimumWidth(200);
    filters->addWidget(m_kind, 2);
    filters->addWidget(m_periodBox, 1);
    filters->addWidget(m_branch, 1);
    filters->addWidget(m_kardexSearch, 2);
    filters->addWidget(m_kardexProduct, 2);
    column->addLayout(filters);

    m_bars = new DayBars(this);
    column->addWidget(m_bars);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("reportMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::mutedText.name()));
    column->addWidget(m_message);
    m_tableView = new QTableWidget(this);
    m_tableView->setObjectName(QStringLiteral("reportTable"));
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    column->addWidget(m_tableView, 1);

    connect(m_kind, &QComboBox::currentIndexChanged, this, [this]() { _load(); });
    // activated also fires when the current entry is picked again, so "Rango…" can be opened twice
    // in a row; currentIndexChanged would stay silent.
    connect(m_periodBox, &QComboBox::activated, this, [this](int index) { _periodChosen(index); });
    connect(m_branch, &QComboBox::currentIndexChanged, this, [this]() { _load(); });
    connect(m_kardexSearch, &QLineEdit::returnPressed, this,
            [this]() { fireAndForget(_searchProducts(m_kardexSearch->text())); });
    connect(m_kardexProduct, &QComboBox::currentIndexChanged, this, [this]() { _load(); });

    // Branches are appended after "Todas las sucursales", which stays current, so their arrival
    // does not start a second load.
    fireAndForget(_loadBranches());
    _load();
}

QString ReportsScreen::_symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

std::optional<ReportKind> ReportsScreen::_kind() const
{
    // Without a current entry the data would convert to 0 and pass for a report kind.
    if (m_kind->currentIndex() < 0)
        return std::nullopt;
    return static_cast<ReportKind>(m_kind->currentData().toInt());
}

void ReportsScreen::setReport(ReportKind kind)
{
    // A kind that is not offered to the user is ignored. The reload comes from the index change,
    // so choosing the kind already selected does nothing.
    const int index = m_kind->findData(int(kind));
    if (index >= 0)
        m_kind->setCurrentIndex(index);
}

void ReportsScreen::setPeriod(ReportPeriod period)
{
    // Accepts the ends in either order: from the 10th to the 3rd becomes the 3rd to the 10th.
    if (period.to < period.from)
        std::swap(period.from, period.to);
    m_period = period;
    m_header->setSubtitle(m_period.text());
    _load();
}

void ReportsScreen::setBranch(const QString& branchId)
{
    const int index = m_branch->findData(branchId);
    if (index >= 0)
        m_branch->setCurrentIndex(index);
}

void ReportsScreen::searchKardexProduct(const QString& text)
{
    m_kardexSearch->setText(text);
    fireAndForget(_searchProducts(text));
}

void ReportsScreen::_periodChosen(int index)
{
    const QDate now = QDate::currentDate();
    switch (index) {
    case today:
        setPeriod(ReportPeriod::today(now));
        break;
    case yesterday:
        setPeriod(ReportPeriod::yesterday(now));
        break;
    case thisWeek:
        setPeriod(ReportPeriod::thisWeek(now));
        break;
    case thisMonth:
        setPeriod(ReportPeriod::thisMonth(now));
        break;
    case lastMonth:
        setPeriod(ReportPeriod::lastMonth(now));
        break;
    default:
        fireAndForget(_chooseRange());
        break;
    }
}

QCoro::Task<void> ReportsScreen::_chooseRange()
{
    QPointer<ReportsScreen> self(this);
    auto* dialog = new DateRangeDialog(m_period.from, m_period.to, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close and may be gone when the wait ends, so its dates are
    // copied on accepted into storage that the handler and the coroutine share.
    auto chosen = std::make_shared<std::optional<ReportPeriod>>();
    connect(dialog, &QDialog::accepted, dialog, [dialog, chosen]() {
        *chosen = ReportPeriod{dialog->start(), dialog->end()};
    });
    const int result = co_await openDialog(dialog);
    if (self && result == QDialog::Accepted && *chosen)
        setPeriod(**chosen);
}

QCoro::Task<void> ReportsScreen::_loadBranches()
{
    QPointer<ReportsScreen> self(this);
    if (!m_auth.company())
        co_return;
    try {
        const BranchRepo repo(m_auth.database(), m_auth.company()->id);
        const QList<Branch> branches = co_await repo.all();
        if (!self)
            co_return;
        for (const Branch& b : branches)
            m_branch->addItem(b.name, b.id);
    } catch (const AppError& e) {
        if (self)
            _say(e.text());
    }
}

// The text is taken by value because the coroutine can outlive the caller's string. A failed
// lookup leaves the earlier matches in the box, since it is cleared only after the page has
// arrived.
QCoro::Task<void> ReportsScreen::_searchProducts(QString text)
{
    QPointer<ReportsScreen> self(this);
    if (!m_auth.company() || text.trimmed().isEmpty())
        co_return;
    try {
        const ProductRepo repo(m_auth.database(), m_auth.company()->id, m_auth.branch() ? m_auth.branch()->id : QString());
        ProductFilter filter;
        filter.query = text.trimmed();
        const ProductPage page = co_await repo.page(filter, std::nullopt, 30);
        if (!self)
            co_return;
        // Clearing the box and adding the first match both change its index, and each would start
        // a load. They are silenced until the end of the try block; the first match becomes
        // current and the single _load at the end uses it.
        const QSignalBlocker block(m_kardexProduct);
        m_kardexProduct->clear();
        for (const Product& p : page.products)
            m_kardexProduct->addItem(p.barcode.isEmpty() ? p.name : p.name + QStringLiteral(" · ") + p.barcode, p.id);
        if (page.products.isEmpty())
            _say(QStringLiteral("Ningún producto coincide con la búsqueda."));
    } catch (const AppError& e) {
        if (self)
            _say(e.text());
        // Ends here because _load would replace the error text.
        co_return;
    }
    _load();
}

QCoro::Task<ReportTable> ReportsScreen::_current() const
{
    co_return m_table;
}

void ReportsScreen::_load()
{
    fireAndForget(_loadTask());
}

QCoro::Task<void> ReportsScreen::_loadTask()
{
    QPointer<ReportsScreen> self(this);
    const std::optional<ReportKind> kind = _kind();
    const bool kardex = kind && *kind == ReportKind::kardex;
    m_kardexSearch->setVisible(kardex);
    m_kardexProduct->setVisible(kardex);
    const bool periodic = kind && *kind != ReportKind::stock && *kind != ReportKind::belowMinimum;
    m_periodBox->setEnabled(periodic);
    if (!kind || !m_auth.company() || !m_auth.user())
        co_return;
    // Taking a number makes any earlier load stale: if load 4 is still waiting when load 5 starts,
    // its result finds 5 in m_generation and is dropped, without touching m_loading or emitting
    // loaded.
    const int generation = ++m_generation;
    m_loading = true;
    const User user = *m_auth.user();
    const ReportScope scope =
        ReportRunner::scopeFor(user, m_auth.company()->id, m_branch->currentData().toString(), m_period);
    const QString productId = kardex ? m_kardexProduct->currentData().toString() : QString();
    if (kardex && productId.isEmpty()) {
        m_loading = false;
        _show(ReportTable{});
        _say(QStringLiteral("Busque un producto para ver su Kardex."));
        emit loaded();
        co_return;
    }
    try {
        auto running = ReportRunner::run(m_auth.database(), user, *kind, scope, productId);
        ReportTable table = co_await std::move(running);
        // self is tested first: if the screen is gone, m_generation no longer exists and must not
        // be read.
        if (!self || generation != m_generation)
            co_return;
        m_loading = false;
        _show(table);
    } catch (const AppError& e) {
        if (!self || generation != m_generation)
            co_return;
        m_loading = false;
        // The order matters: _show sets the message itself and would erase the error if it came
        // second.
        _show(ReportTable{});
        _say(e.text());
    }
    emit loaded();
}

void ReportsScreen::_say(const QString& text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void ReportsScreen::_show(const ReportTable& table)
{
    m_table = table;
    const QString symbol = _symbol();
    m_tableView->clear();
    m_tableView->setColumnCount(int(table.columns.size()));
    QStringList headers;
    for (const ReportColumn& c : table.columns)
        headers << c.title;
    m_tableView->setHorizontalHeaderLabels(headers);
    QList<QVariantList> rows = table.rows;
    // Adjustments follow the detail rows and the total comes last. detail marks where bold begins:
    // with 10 rows, 2 adjustments and a total, rows 10 to 12 are bold, counting from 0.
    rows << table.adjustments;
    const int detail = int(table.rows.size());
    const bool total = table.hasTotalRow() && !rows.isEmpty();
    if (total)
        rows << table.totalRow();
    m_tableView->setRowCount(int(rows.size()));
    QFont bold = m_tableView->font();
    bold.setBold(true);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < table.columns.size(); ++c) {
            const ReportColumn& column = table.columns.at(c);
            const QVariant cell = c < rows.at(r).size() ? rows.at(r).at(c) : QVariant();
            auto* item = new QTableWidgetItem(ReportTable::displayText(column, cell, symbol));
            const bool number = column.kind == ReportColumn::Kind::Money ||
                                column.kind == ReportColumn::Kind::Integer ||
                                column.kind == ReportColumn::Kind::Quantity;
            item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (r >= detail)
                item->setFont(bold);
            m_tableView->setItem(r, c, item);
        }
    }
    _say(table.rows.isEmpty() && !table.columns.isEmpty() ? QStringLiteral("Sin datos en este período.")
                                                                        : QString());
    // Bars for the reports per day.
    QList<QDate> days;
    QList<qint64> totals;
    // Only reports whose first column is a date have bars. The last column supplies the totals,
    // and only detail rows are read, so adjustments and the total row do not distort the scale.
    // Other reports leave both lists empty, which hides the widget.
    if (!table.columns.isEmpty() && table.columns.first().kind == ReportColumn::Kind::Date) {
        const int last = int(table.columns.size()) - 1;
        for (const QVariantList& row : table.rows) {
            days << row.value(0).toDate();
            totals << row.value(last).toLongLong();
        }
    }
    m_bars->setDays(days, totals);
    m_bars->setVisible(!totals.isEmpty());
    // Columns are enough: a report without rows can still be exported.
    m_export->setEnabled(!table.columns.isEmpty());
}
