/*
 * Builds and fills the start screen: a greeting, four figure cards, a week chart and the low-stock
 * alerts. The constructor creates the widgets behind a loading page, shows empty figures and calls
 * `refresh`. That starts `_load`, which runs the queries, stores `m_stats` and `m_lowStock`, and
 * then has `_show` write the values and `_arrange` lay them out. `_arrange` also runs on every
 * resize. Whether the user is an administrator is read once, and decides both the titles and the
 * user id given to the repository.
 */
#include "ui/dashboard/dashboard_screen.h"

#include "core/plural.h"
#include "core/dates.h"
#include "core/fire_and_forget.h"
#include "core/quantities.h"
#include "state/auth_provider.h"
#include "ui/dashboard/week_bar_chart.h"
#include "ui/sales/amounts.h"
#include "ui/theme/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/screen_header.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/stat_card.h"
#include "ui/widgets/status_chip.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

// References rather than copies: a copy made during static initialisation could be taken before
// the theme's own colours are set.
const QColor& indigo = Theme::tagIndigo;
const QColor& teal = Theme::tagTeal;
const QColor& blueGrey = Theme::tagBlueGrey;
const QColor& green = Theme::statusOk;
const QColor& orange = Theme::statusPending;

enum LowRole { NameRole = Qt::UserRole + 1, StockRole };

// A low-stock row: the orange warning icon, the name on one line and the
// branch stock against the minimum in orange.
class LowStockDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The stock text is measured first, because the name gets the width that is left. In a row 300
    // px wide, 292 remain after the side insets; a stock text of 60 takes 64, and the name gets
    // 292 - 32 - 64 - 8 = 188 px, cut with an ellipsis if longer.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(4, 0, -4, 0);
        painter->setFont(Theme::iconFont(20));
        painter->setPen(orange);
        // The icon font turns this word into its glyph, so it is an icon name and not text to
        // translate.
        painter->drawText(QRect(r.left(), r.top(), 24, r.height()), Qt::AlignCenter, QStringLiteral("warning"));
        QFont small = option.font;
        small.setPixelSize(12);
        small.setWeight(QFont::DemiBold);
        const QString stock = index.data(StockRole).toString();
        const int stockWidth = QFontMetrics(small).horizontalAdvance(stock) + 4;
        painter->setFont(small);
        // Drawn with the orange pen still set from the icon; the pen changes only for the name.
        painter->drawText(QRect(r.right() - stockWidth, r.top(), stockWidth, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, stock);
        QFont name = option.font;
        name.setPixelSize(13);
        painter->setFont(name);
        painter->setPen(Theme::text);
        const QRect nameRect(r.left() + 32, r.top(), r.width() - 32 - stockWidth - 8, r.height());
        // In a very narrow row the remaining width can fall below zero, hence the floor for the
        // ellipsis.
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(name).elidedText(index.data(NameRole).toString(), Qt::ElideRight,
                                                        std::max(0, nameRect.width())));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // `_show` computes the list height with the same 36, so the two have to change together.
        return QSize(option.rect.width(), 36);
    }
};

QFrame* card(QWidget* parent, const QString& name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    Theme::setClass(frame, QStringLiteral("card"));
    return frame;
}

QLabel* cardTitle(const QString& text, QWidget* parent, const QString& name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; border: none; }"));
    return label;
}

// Finds the icon label by its object name and does nothing if the card has none. The background is
// the same colour at 12 % opacity. Setting a style sheet replaces the former one, so radius and
// border are written again each time.
void tintIcon(StatCard* card, const QColor& colour)
{
    auto* icon = card->findChild<QLabel*>(QStringLiteral("statIcon"));
    if (!icon)
        return;
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 0.12); border-radius: 14px; "
                                       "border: none; }")
                            .arg(colour.name())
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue()));
}

} // namespace

// Company, branch and user are read here once, and both repositories stay bound to them. `m_admin`
// has to be known before the cards and the chart are built, since it selects their titles.
DashboardScreen::DashboardScreen(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("dashboardScreen"));
    const QString companyId = auth.company() ? auth.company()->id : QString();
    const QString branchId = auth.branch() ? auth.branch()->id : QString();
    m_admin = auth.user() && auth.user()->isAdmin();
    // Stays unset for an administrator; anyone else passes their own id, in line with the "Mis
    // ventas" titles. Without a user the id is empty but still set, so that case is not mistaken
    // for an administrator.
    std::optional<QString> userId;
    if (!m_admin)
        userId = auth.user() ? auth.user()->id : QString();
    m_repo.emplace(auth.database(), companyId, branchId, userId);
    m_products.emplace(auth.database(), companyId, branchId);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("dashboardBody"));
    outer->addWidget(m_body);

    auto* loadingPage = new QWidget(m_body);
    loadingPage->setObjectName(QStringLiteral("dashboardLoading"));
    auto* loadingLine = new QVBoxLayout(loadingPage);
    loadingLine->addWidget(new Spinner(32, Theme::seed, loadingPage), 0, Qt::AlignCenter);
    // Added first, so it is page 0; the scroll area below becomes page 1. The `setCurrentIndex`
    // calls rely on this order.
    m_body->addWidget(loadingPage);

    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("dashboardContent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar the content has to fit the width, which is what `_arrange` sees to
    // for the cards.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("page"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    scroll->setWidget(content);
    m_body->addWidget(scroll);

    // 1. Header.
    const QString fullName = auth.user() ? auth.user()->name.trimmed() : QString();
    // The first word of the name: "Ana María" gives "Ana". A missing or blank name leaves an empty
    // list, for which `value(0)` returns an empty string where plain indexing would be out of
    // range.
    const QString firstName = fullName.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
    auto* refreshButton = new QToolButton(this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setIcon(Theme::icon(QStringLiteral("refresh"), Theme::seed, 22));
    refreshButton->setToolTip(QStringLiteral("Actualizar"));
    refreshButton->setAutoRaise(true);
    connect(refreshButton, &QToolButton::clicked, this, &DashboardScreen::refresh);
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, &DashboardScreen::refresh);
    const QString subtitle = (auth.company() ? auth.company()->name : QString()) + QStringLiteral(" · ") +
                             (auth.branch() ? auth.branch()->name : QString()) + QStringLiteral(" · ") +
                             Dates::shortDate(QDateTime::currentDateTime());
    m_header = new ScreenHeader(QStringLiteral("Hola, ") + firstName + QStringLiteral(" 👋"), subtitle, {refreshButton},
                                content);
    m_header->setObjectName(QStringLiteral("dashboardHeader"));
    column->addWidget(m_header);

    // 2. Four figures.
    m_cardsBox = new QWidget(content);
    auto* flow = new FlowLayout(m_cardsBox, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    struct CardSpec {
        QString name, title, icon;
        QColor colour;
    };
    // The order matters: `_show` addresses the cards by position, 0 for today, 1 for the month, 2
    // for products and 3 for low stock.
    const QList<CardSpec> specs{
        {QStringLiteral("todayCard"), m_admin ? QStringLiteral("Ventas de hoy") : QStringLiteral("Mis ventas de hoy"),
         QStringLiteral("today"), indigo},
        {QStringLiteral("monthCard"), m_admin ? QStringLiteral("Ventas del mes") : QStringLiteral("Mis ventas del mes"),
         QStringLiteral("calendar_month"), teal},
        {QStringLiteral("productsCard"), QStringLiteral("Productos activos"), QStringLiteral("inventory_2"), blueGrey},
        {QStringLiteral("lowStockCard"), QStringLiteral("Stock bajo"), QStringLiteral("warning"), green},
    };
    for (const CardSpec& spec : specs) {
        auto* c = new StatCard(spec.title, QString(), spec.icon, spec.colour, QString(), m_cardsBox);
        c->setObjectName(spec.name);
        flow->addWidget(c);
        m_cards << c;
    }
    column->addWidget(m_cardsBox);

    // 3. The chart and the stock alerts.
    m_panels = new QBoxLayout(QBoxLayout::LeftToRight);
    // A plain QBoxLayout, because `_arrange` switches its direction between side by side and
    // stacked.
    m_panels->setSpacing(16);
    auto* chartCard = card(content, QStringLiteral("chartCard"));
    auto* chartColumn = new QVBoxLayout(chartCard);
    chartColumn->setContentsMargins(20, 16, 20, 16);
    chartColumn->setSpacing(12);
    m_chartTitle = cardTitle(m_admin ? QStringLiteral("Ventas de los últimos 7 días")
                                     : QStringLiteral("Mis ventas de los últimos 7 días"),
                             chartCard, QStringLiteral("chartTitle"));
    chartColumn->addWidget(m_chartTitle);
    m_chart = new WeekBarChart(chartCard);
    chartColumn->addWidget(m_chart);
    chartColumn->addStretch(1);

    auto* alerts = card(content, QStringLiteral("stockAlerts"));
    auto* alertsColumn = new QVBoxLayout(alerts);
    alertsColumn->setContentsMargins(20, 16, 20, 16);
    alertsColumn->setSpacing(10);
    auto* alertsTitleRow = new QHBoxLayout;
    alertsTitleRow->addWidget(cardTitle(QStringLiteral("Alertas de stock"), alerts, QStringLiteral("alertsTitle")));
    alertsTitleRow->addStretch(1);
    m_lowChip = new StatusChip(QStringLiteral("0"), orange, QString(), alerts);
    m_lowChip->setObjectName(QStringLiteral("lowStockChip"));
    // Hidden until a load has found low stock; `_show` decides from then on.
    m_lowChip->hide();
    alertsTitleRow->addWidget(m_lowChip);
    alertsColumn->addLayout(alertsTitleRow);

    m_allGood = new QWidget(alerts);
    m_allGood->setObjectName(QStringLiteral("stockAllGood"));
    auto* goodRow = new QHBoxLayout(m_allGood);
    goodRow->setContentsMargins(0, 8, 0, 8);
    auto* check = new QLabel(QStringLiteral("check_circle"), m_allGood);
    check->setFont(Theme::iconFont(22));
    check->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; }").arg(green.name()));
    auto* goodText = new QLabel(QStringLiteral("Todo el inventario está por encima del mínimo."), m_allGood);
    goodText->setWordWrap(true);
    goodText->setStyleSheet(QStringLiteral("QLabel { border: none; }"));
    goodRow->addWidget(check, 0, Qt::AlignTop);
    goodRow->addWidget(goodText, 1);
    alertsColumn->addWidget(m_allGood);

    m_lowModel = new QStandardItemModel(this);
    m_lowList = new QListView(alerts);
    m_lowList->setObjectName(QStringLiteral("lowStockList"));
    m_lowList->setModel(m_lowModel);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with it.
    m_lowList->setItemDelegate(new LowStockDelegate(m_lowList));
    m_lowList->setSelectionMode(QAbstractItemView::NoSelection);
    m_lowList->setFocusPolicy(Qt::NoFocus);
    m_lowList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars are needed, as `_show` gives the list the exact height of its rows.
    m_lowList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lowList->setStyleSheet(QStringLiteral("QListView { border: none; background: transparent; }"));
    m_lowList->hide();
    alertsColumn->addWidget(m_lowList);
    alertsColumn->addStretch(1);

    // Side by side, the panels share the width 3 to 2 as far as their minimum sizes allow: of 1016
    // px, 16 go to the gap, 600 to the chart and 400 to the alerts.
    m_panels->addWidget(chartCard, 3);
    m_panels->addWidget(alerts, 2);
    column->addLayout(m_panels);
    column->addStretch(1);

    m_body->setCurrentIndex(0);
    // Gives the cards their first values from the default `m_stats`. With no days the chart is
    // left alone, and as `m_loading` still holds, the all-good message stays hidden.
    _show({});
    refresh();
}

QString DashboardScreen::_symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

// Returns at once; `loaded` is emitted when the new figures are on the screen.
void DashboardScreen::refresh()
{
    fireAndForget(_load());
}

// The results go into locals first and reach the members together after the last read. If a query
// throws, the figures of the previous load stay as they were.
QCoro::Task<void> DashboardScreen::_load()
{
    QPointer<DashboardScreen> self(this);
    // The repositories are copied into the coroutine, so the pending reads do not depend on the
    // screen's members. Both sales queries get the same `now`, so cards and chart refer to one
    // moment even around midnight.
    const DashboardRepo repo = *m_repo;
    const ProductRepo products = *m_products;
    const QDateTime now = QDateTime::currentDateTime();
    const DashboardStats stats = co_await repo.load(now);
    const QList<DayTotal> days = co_await repo.last7Days(now);
    QList<Product> low = co_await products.lowStock();
    // The screen may have been closed during the reads; from here on its members are used.
    if (!self)
        co_return;
    m_stats = stats;
    m_lowStock = std::move(low);
    // Cleared before `_show`, which reads it to decide whether an empty alert list means that all
    // is well.
    m_loading = false;
    _show(days);
    m_body->setCurrentIndex(1);
    // Comes after `_show`, because new subtitles can change the height the cards need.
    _arrange();
    emit loaded();
}

void DashboardScreen::_show(const QList<DayTotal>& days)
{
    const QString symbol = _symbol();
    m_cards[0]->setValue(Amounts::format(m_stats.todayTotal, symbol));
    m_cards[0]->setSubtitle(
        Plural::count(m_stats.todayCount, QStringLiteral("comprobante"), QStringLiteral("comprobantes")));
    m_cards[1]->setValue(Amounts::format(m_stats.monthTotal, symbol));
    m_cards[2]->setValue(QString::number(m_stats.activeProducts));
    m_cards[3]->setValue(QString::number(m_stats.lowStockProducts));
    tintIcon(m_cards[3], m_stats.lowStockProducts == 0 ? green : orange);
    // The second line of the low-stock card tells about changes waiting to be synchronised, not
    // about stock.
    m_cards[3]->setSubtitle(m_stats.pendingChanges == 0
                                ? QStringLiteral("Todo sincronizado")
                                : Plural::count(m_stats.pendingChanges, QStringLiteral("cambio por sincronizar"),
                                                QStringLiteral("cambios por sincronizar")));
    if (!days.isEmpty())
        m_chart->setDays(days, symbol, QDate::currentDate());

    m_lowModel->clear();
    // The list stops at `alertRows`, while the chip further down shows the full number of low
    // products, so it can be higher than the rows shown.
    for (int i = 0; i < m_lowStock.size() && i < alertRows; ++i) {
        const Product& p = m_lowStock.at(i);
        auto* item = new QStandardItem(p.name);
        item->setData(p.name, NameRole);
        item->setData(Quantities::format(p.stock) + QStringLiteral(" / min ") + Quantities::format(p.minStock),
                      StockRole);
        m_lowModel->appendRow(item);
    }
    const int shown = m_lowModel->rowCount();
    // Fits the rows exactly: 3 rows take 3 * 36 + 4 = 112 px.
    m_lowList->setFixedHeight(shown * 36 + 4);
    m_lowList->setVisible(shown > 0);
    // An empty list before the first load means not known yet, so the message also waits for
    // `m_loading` to be cleared.
    m_allGood->setVisible(shown == 0 && !m_loading);
    m_lowChip->setLabel(QString::number(m_lowStock.size()));
    m_lowChip->setVisible(!m_lowStock.isEmpty());
}

void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _arrange();
}

// Derives everything from the current width and can be run again at any time. The 48 taken off are
// the two side margins of 24 set in the constructor.
void DashboardScreen::_arrange()
{
    // The width the content has inside its margins, less the room of the
    // vertical scroll bar, which may come and go.
    const int available = std::max(200, width() - 48 - 10);
    const bool wide = available > wideAbove;
    // Four cards a row when wide, else two as long as each keeps 240 px,
    // else one: the row is always filled, never left a third empty.
    const int columns = wide ? 4 : (available >= 2 * 240 + 12 ? 2 : 1);
    // The 12 is the spacing given to the flow layout. At a width of 700, 642 are available; if
    // that is not wide, two cards fit, as 492 are needed, and each gets (642 - 12) / 2 = 315 px.
    // Division rounds down, so a row does not outgrow its space.
    const int cardWidth = (available - (columns - 1) * 12) / columns;
    // The cards of a row share one height, whichever has a second line.
    int height = 0;
    // The width is set before the height is asked for, since it can affect how text wraps. The
    // minimum left from the previous pass is reset so that cards can become lower again.
    for (StatCard* c : m_cards) {
        c->setFixedWidth(cardWidth);
        c->setMinimumHeight(0);
        height = std::max(height, c->sizeHint().height());
    }
    // A second pass, because the tallest card is known only once the first has seen them all.
    for (StatCard* c : m_cards)
        c->setMinimumHeight(height);
    m_panels->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}
