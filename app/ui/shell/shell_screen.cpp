#include "ui/shell/shell_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/invoice_queue_provider.h"
#include "state/sync_provider.h"
#include "ui/pos/pos_screen.h"
#include "ui/shell/company_avatar.h"
#include "ui/shell/more_sheet.h"
#include "ui/shell/section_placeholder.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/status_chip.h"

#include "ui/cash/cash_screen.h"
#include "ui/customers/customers_screen.h"
#include "ui/customers/suppliers_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/invoicing/electronicos_screen.h"
#include "ui/products/products_screen.h"
#include "ui/reports/reports_screen.h"
#include "ui/sales/sales_screen.h"
#include "ui/settings/settings_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kBlue{0x1E, 0x88, 0xE5};
const QColor kGreen{0x2E, 0x7D, 0x32};
const QColor kGrey{0x75, 0x75, 0x75};
const QColor kOrange{0xEF, 0x6C, 0x00};
const QColor kRed{0xC6, 0x28, 0x28};

constexpr int kSideWidth = 116;
constexpr int kBottomEntries = 5;

// At most two lines of text cut with an ellipsis.
QString twoLines(const QString& text, const QFontMetrics& fm, int width)
{
    auto height = [&](const QString& t) {
        return fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, t).height();
    };
    if (height(text) <= 2 * fm.lineSpacing())
        return text;
    QString cut = text;
    while (!cut.isEmpty()) {
        cut.chop(1);
        const QString candidate = cut.trimmed() + QStringLiteral("…");
        if (height(candidate) <= 2 * fm.lineSpacing())
            return candidate;
    }
    return text;
}

QString navStyle()
{
    return QStringLiteral("QToolButton { border: none; border-radius: 12px; padding: 6px 2px; color: %1; "
                          "font-size: 11px; background: transparent; }"
                          "QToolButton:checked { color: %2; font-weight: 600; background: #EEF2FF; }"
                          "QToolButton:hover { background: #F3F4F6; }")
        .arg(Theme::mutedText.name(), Theme::seed.name());
}

void setNavIcon(QToolButton* b, const QString& icon, bool selected)
{
    b->setIcon(Theme::icon(icon, selected ? Theme::seed : Theme::mutedText, 24));
}

QToolButton* navButton(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCheckable(true);
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

ShellScreen::ShellScreen(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, InvoiceQueueProvider& queue,
                         FacturacionService& facturacion, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_cart(cart),
      m_sync(sync),
      m_queue(queue),
      m_facturacion(facturacion)
{
    setObjectName(QStringLiteral("shellScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Narrow: the top bar.
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("shellTopBar"));
    m_topBar->setAttribute(Qt::WA_StyledBackground);
    m_topBar->setStyleSheet(QStringLiteral("#shellTopBar { background: white; border-bottom: 1px solid %1; }")
                                .arg(Theme::divider.name()));
    auto* top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(12, 8, 12, 8);
    top->setSpacing(10);
    m_avatarNarrow = new CompanyAvatar(15, m_topBar);
    m_avatarNarrow->setObjectName(QStringLiteral("companyAvatarNarrow"));
    auto* title = new ElidedLabel(m_topBar);
    title->setObjectName(QStringLiteral("shellTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title = title;
    m_badgeNarrow = new StatusChip(QStringLiteral("Local"), kGrey, QStringLiteral("cloud_queue"), m_topBar);
    m_badgeNarrow->setObjectName(QStringLiteral("syncBadgeNarrow"));
    top->addWidget(m_avatarNarrow);
    top->addWidget(m_title, 1);
    top->addWidget(m_badgeNarrow);
    root->addWidget(m_topBar);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    root->addLayout(middle, 1);

    // Wide: the white side column.
    m_side = new QWidget(this);
    m_side->setObjectName(QStringLiteral("shellSide"));
    m_side->setAttribute(Qt::WA_StyledBackground);
    m_side->setStyleSheet(QStringLiteral("#shellSide { background: white; }") + navStyle());
    auto* side = new QVBoxLayout(m_side);
    side->setContentsMargins(8, 16, 8, 12);
    side->setSpacing(6);
    m_avatar = new CompanyAvatar(22, m_side);
    m_avatar->setObjectName(QStringLiteral("companyAvatar"));
    side->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_companyName = new QLabel(m_side);
    m_companyName->setObjectName(QStringLiteral("shellCompany"));
    m_companyName->setAlignment(Qt::AlignHCenter);
    m_companyName->setWordWrap(true);
    m_companyName->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700;"));
    side->addWidget(m_companyName);
    auto* branch = new ElidedLabel(m_side);
    branch->setObjectName(QStringLiteral("shellBranch"));
    branch->setAlignment(Qt::AlignHCenter);
    branch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    branch->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(Theme::mutedText.name()));
    m_branchName = branch;
    side->addWidget(m_branchName);
    side->addSpacing(6);
    m_rail = new QWidget(m_side);
    m_railLayout = new QVBoxLayout(m_rail);
    m_railLayout->setContentsMargins(0, 0, 0, 0);
    m_railLayout->setSpacing(2);
    side->addWidget(m_rail);
    side->addStretch(1);
    m_badge = new StatusChip(QStringLiteral("Local"), kGrey, QStringLiteral("cloud_queue"), m_side);
    m_badge->setObjectName(QStringLiteral("syncBadge"));
    side->addWidget(m_badge, 0, Qt::AlignHCenter);
    m_logoutButton = new QToolButton(m_side);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    m_logoutButton->setIcon(Theme::icon(QStringLiteral("logout"), Theme::mutedText, 22));
    m_logoutButton->setIconSize(QSize(22, 22));
    m_logoutButton->setAutoRaise(true);
    m_logoutButton->setCursor(Qt::PointingHandCursor);
    m_logoutButton->setFocusPolicy(Qt::NoFocus);
    connect(m_logoutButton, &QToolButton::clicked, this, [this]() { fireAndForget(logout()); });
    side->addWidget(m_logoutButton, 0, Qt::AlignHCenter);
    // The column scrolls when the window is too short for the rail, the
    // badge and logout (1024 x 600 and smaller).
    m_sideScroll = new QScrollArea(this);
    m_sideScroll->setObjectName(QStringLiteral("shellSideScroll"));
    m_sideScroll->setFrameShape(QFrame::NoFrame);
    m_sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_sideScroll->setWidgetResizable(true);
    m_sideScroll->setStyleSheet(QStringLiteral("QScrollArea#shellSideScroll { background: white; border: none; }"));
    m_side->setMinimumWidth(0);
    m_side->setMaximumWidth(kSideWidth);
    m_sideScroll->setWidget(m_side);
    m_sideScroll->setFixedWidth(kSideWidth);
    middle->addWidget(m_sideScroll);

    m_sideDivider = new QFrame(this);
    m_sideDivider->setFixedWidth(1);
    m_sideDivider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::divider.name()));
    middle->addWidget(m_sideDivider);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("shellBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    middle->addWidget(m_body, 1);

    // Narrow: the bottom bar.
    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("shellBottomBar"));
    m_bottomBar->setAttribute(Qt::WA_StyledBackground);
    m_bottomBar->setStyleSheet(
        QStringLiteral("#shellBottomBar { background: white; border-top: 1px solid %1; }").arg(Theme::divider.name()) +
        navStyle());
    auto* bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->setSpacing(2);
    for (int i = 0; i < kBottomEntries; ++i) {
        auto* b = navButton(QStringLiteral("navBottom_%1").arg(i), m_bottomBar);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(b, &QToolButton::clicked, this, [this, i]() {
            if (i < kBottomEntries - 1) {
                select(i);
            } else {
                updateBottomBar();
                fireAndForget(openMoreSheet());
            }
        });
        bottom->addWidget(b);
        m_bottomButtons << b;
    }
    root->addWidget(m_bottomBar);

    m_swapTimer = new QTimer(this);
    m_swapTimer->setSingleShot(true);
    m_swapTimer->setInterval(0);
    connect(m_swapTimer, &QTimer::timeout, this, &ShellScreen::swapScreens);

    connect(&m_auth, &AuthProvider::changed, this, &ShellScreen::rebuild);
    connect(&m_sync, &SyncProvider::changed, this, &ShellScreen::updateBadges);

    m_narrow = isMobileWidth(this);
    rebuild();
    applyWidth();
}

ShellScreen::~ShellScreen() = default;

QList<ShellScreen::Section> ShellScreen::sections() const
{
    QList<Section> list = {
        {SectionId::home, QStringLiteral("Inicio"), QStringLiteral("dashboard")},
        {SectionId::sell, QStringLiteral("Vender"), QStringLiteral("point_of_sale")},
        {SectionId::products, QStringLiteral("Productos"), QStringLiteral("inventory_2")},
        {SectionId::sales, QStringLiteral("Ventas"), QStringLiteral("receipt_long")},
        {SectionId::electronic, QStringLiteral("Electrónicos"), QStringLiteral("verified")},
        {SectionId::customers, QStringLiteral("Clientes"), QStringLiteral("people")},
        {SectionId::cash, QStringLiteral("Caja"), QStringLiteral("payments")},
    };
    if (m_auth.user() && m_auth.user()->isAdmin()) {
        list << Section{SectionId::suppliers, QStringLiteral("Proveedores"), QStringLiteral("local_shipping")};
        list << Section{SectionId::settings, QStringLiteral("Ajustes"), QStringLiteral("settings")};
    }
    list << Section{SectionId::reports, QStringLiteral("Reportes"), QStringLiteral("bar_chart")};
    return list;
}

QStringList ShellScreen::sectionLabels() const
{
    QStringList labels;
    for (const auto& s : sections())
        labels << s.label;
    return labels;
}

void ShellScreen::select(int index)
{
    const int count = int(sections().size());
    m_selected = std::clamp(index, 0, count - 1);
    rebuild();
}

void ShellScreen::rebuild()
{
    if (m_loggingOut && !m_auth.signedIn())
        return; // the gate replaces the shell
    const QList<Section> list = sections();
    m_selected = std::clamp(m_selected, 0, int(list.size()) - 1);

    const auto& company = m_auth.company();
    const QString logo = company ? company->logo : QString();
    m_avatar->setLogo(logo);
    m_avatarNarrow->setLogo(logo);
    const QString companyName = company ? company->name : QString();
    m_companyName->setToolTip(companyName);
    m_companyName->setText(twoLines(companyName, m_companyName->fontMetrics(), kSideWidth - 16));
    const auto& branch = m_auth.branch();
    m_branchName->setVisible(branch.has_value());
    static_cast<ElidedLabel*>(m_branchName)->setFullText(branch ? QStringLiteral("📍 ") + branch->name : QString());
    const QString userName = m_auth.user() ? m_auth.user()->name : QString();
    m_logoutButton->setToolTip(QStringLiteral("Cerrar sesión (") + userName + QStringLiteral(")"));

    // The rail: one entry per section, labels always shown.
    if (m_railButtons.size() != list.size()) {
        qDeleteAll(m_railButtons);
        m_railButtons.clear();
        for (int i = 0; i < list.size(); ++i) {
            auto* b = navButton(QStringLiteral("navRail_") + plainName(list[i].label), m_rail);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(b, &QToolButton::clicked, this, [this, i]() { select(i); });
            m_railLayout->addWidget(b);
            m_railButtons << b;
        }
    }
    for (int i = 0; i < list.size(); ++i) {
        m_railButtons[i]->setText(list[i].label);
        m_railButtons[i]->setChecked(i == m_selected);
        setNavIcon(m_railButtons[i], list[i].icon, i == m_selected);
    }
    static_cast<ElidedLabel*>(m_title)->setFullText(list[m_selected].label);
    updateBottomBar();
    updateBadges();
    showSelectedScreen();
}

void ShellScreen::updateBottomBar()
{
    const QList<Section> list = sections();
    for (int i = 0; i < kBottomEntries - 1; ++i) {
        auto* b = m_bottomButtons[i];
        const bool exists = i < list.size();
        b->setVisible(exists);
        if (!exists)
            continue;
        b->setText(list[i].label);
        b->setChecked(i == m_selected);
        setNavIcon(b, list[i].icon, i == m_selected);
    }
    auto* more = m_bottomButtons.last();
    if (m_selected < kBottomEntries - 1) {
        more->setText(QStringLiteral("Más"));
        more->setChecked(false);
        setNavIcon(more, QStringLiteral("more_horiz"), false);
    } else {
        more->setText(list[m_selected].label);
        more->setChecked(true);
        setNavIcon(more, list[m_selected].icon, true);
    }
}

void ShellScreen::updateBadges()
{
    QString label;
    QColor color;
    QString icon;
    SyncState state = m_sync.state();
    // Without a sync server this computer works locally: a run that could
    // not reach one leaves the badge on the local state (the tooltip still
    // tells why), not on "Error" for good.
    if (state == SyncState::error && !SyncProvider::serverConfigured())
        state = SyncState::idle;
    switch (state) {
    case SyncState::syncing:
        label = QStringLiteral("Sinc...");
        color = kBlue;
        icon = QStringLiteral("sync");
        break;
    case SyncState::error:
        label = QStringLiteral("Error");
        color = kRed;
        icon = QStringLiteral("sync_problem");
        break;
    case SyncState::success:
        label = QStringLiteral("Al día");
        color = kGreen;
        icon = QStringLiteral("cloud_done");
        break;
    case SyncState::idle:
        if (m_sync.pending() < 1) {
            label = QStringLiteral("Local");
            color = kGrey;
            icon = QStringLiteral("cloud_queue");
        } else {
            label = QString::number(m_sync.pending()) + QStringLiteral(" pend.");
            color = kOrange;
            icon = QStringLiteral("cloud_upload");
        }
        break;
    }
    const auto& error = m_sync.lastError();
    const QString tip = error && !error->isEmpty() ? *error : QStringLiteral("Estado de sincronización");
    for (StatusChip* chip : {m_badge, m_badgeNarrow}) {
        chip->setLabel(label);
        chip->setColor(color);
        chip->setIcon(icon);
        chip->setToolTip(tip);
    }
}

QString ShellScreen::rightsKey() const
{
    // What the screens decide from when they are made.
    const bool admin = m_auth.user() && m_auth.user()->isAdmin();
    QString key;
    for (bool right : {admin, m_auth.canAdjustStock(), m_auth.canViewCost(), m_auth.canViewWholesale(),
                       m_auth.canSellWholesale(), m_auth.canManageProducts(), m_auth.canCreateProducts(),
                       m_auth.canCreateCategories()})
        key += right ? u'1' : u'0';
    return key;
}

void ShellScreen::showSelectedScreen()
{
    const Section section = sections()[m_selected];
    // New rights (saved here or brought by a sync run) apply at once: the
    // screen is made again with them.
    const QString rights = rightsKey();
    if (m_screen && m_screenSection == section.id && rights == m_screenRights)
        return;
    m_screenRights = rights;
    if (m_screen && m_screen != m_shownScreen)
        m_screen->deleteLater(); // made for an earlier choice, never shown
    m_screenSection = section.id;
    m_screen = createScreen(section);
    // Made in this turn, shown in the next: the window answers in between,
    // and neither the build nor the first layout and paint holds it long.
    // (A timer, not a posted call, so the window's other timers run first.)
    if (isVisible())
        m_swapTimer->start();
    else
        swapScreens();
}

void ShellScreen::swapScreens()
{
    if (!m_screen || m_screen == m_shownScreen)
        return;
    if (m_shownScreen) {
        m_bodyLayout->removeWidget(m_shownScreen);
        m_shownScreen->hide();
        m_shownScreen->deleteLater();
    }
    m_shownScreen = m_screen;
    m_bodyLayout->addWidget(m_screen);
    m_screen->show();
}

QWidget* ShellScreen::createScreen(const Section& section)
{
    switch (section.id) {
    case SectionId::sell:
        return new PosScreen(m_auth, m_cart, m_sync, m_facturacion, m_body);
    case SectionId::products:
        return new ProductsScreen(m_auth, m_sync, m_body);
    case SectionId::home:
        return new DashboardScreen(m_auth, m_body);
    case SectionId::sales:
        return new SalesScreen(m_auth, m_sync, m_facturacion, m_body);
    case SectionId::reports:
        return new ReportsScreen(m_auth, m_body);
    case SectionId::customers:
        return new CustomersScreen(m_auth, m_sync, m_body);
    case SectionId::suppliers:
        if (m_auth.user() && m_auth.user()->isAdmin())
            return new SuppliersScreen(m_auth, m_sync, m_body);
        break;
    case SectionId::electronic:
        return new ElectronicosScreen(m_auth, m_facturacion, m_body);
    case SectionId::settings:
        return new SettingsScreen(m_auth, m_sync, m_facturacion, m_body);
    case SectionId::cash:
        return new CashScreen(m_auth, m_body);
    }
    return new SectionPlaceholder(section.label, section.icon, m_body);
}

void ShellScreen::applyWidth()
{
    m_topBar->setVisible(m_narrow);
    m_bottomBar->setVisible(m_narrow);
    m_sideScroll->setVisible(!m_narrow);
    m_sideDivider->setVisible(!m_narrow);
}

void ShellScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = isMobileWidth(this);
    if (narrow != m_narrow) {
        m_narrow = narrow;
        applyWidth();
        rebuild();
    }
}

void ShellScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame has been drawn.
    QTimer::singleShot(0, this, [this]() {
        fireAndForget(startupWork());
        if (const auto company = m_auth.company())
            m_queue.configureAuto(*company);
    });
}

QCoro::Task<void> ShellScreen::startupWork()
{
    QPointer<ShellScreen> self(this);
    if (const auto company = m_auth.company()) {
        try {
            co_await m_sync.refreshPending(company->id);
        } catch (const AppError&) {
            // The badge keeps its last count.
        }
        if (!self)
            co_return;
        m_sync.configureAuto(*company);
    }
    if (!self)
        co_return;
    if (const auto company = m_auth.company())
        co_await m_queue.sendNow(*company);
}

QCoro::Task<void> ShellScreen::logout()
{
    QPointer<ShellScreen> self(this);
    const QString name = m_auth.user() ? m_auth.user()->name : QString();
    QString message = QStringLiteral("¿Deseas salir de la sesión de ") + name + QStringLiteral("?");
    if (!m_cart.isEmpty()) {
        const int n = m_cart.count();
        message += n == 1 ? QStringLiteral(" El carrito tiene 1 producto y se vaciará.")
                          : QStringLiteral(" El carrito tiene %1 productos y se vaciará.").arg(n);
    }
    const bool confirmed =
        co_await confirmDialog(this, QStringLiteral("Cerrar sesión"), message, QStringLiteral("Salir"));
    if (!confirmed || !self)
        co_return;
    m_queue.dispose();
    m_loggingOut = true;
    m_cart.clear();
    co_await m_auth.logout();
}

QCoro::Task<void> ShellScreen::openMoreSheet()
{
    QPointer<ShellScreen> self(this);
    QList<MoreSheet::Entry> entries;
    const QList<Section> list = sections();
    for (int i = kBottomEntries - 1; i < list.size(); ++i)
        entries << MoreSheet::Entry{i, list[i].label, list[i].icon};
    QPointer<MoreSheet> sheet = new MoreSheet(entries, m_selected, this);
    const int result = co_await openDialog(sheet.data());
    if (sheet)
        sheet->deleteLater();
    if (!self)
        co_return;
    if (MoreSheet::isSection(result))
        select(MoreSheet::sectionOf(result));
    else if (result == MoreSheet::logoutResult)
        co_await logout();
    else
        updateBottomBar();
}
