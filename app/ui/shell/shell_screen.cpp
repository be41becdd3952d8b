/*
 * Frames the signed-in part of the program: navigation around one section's screen, as a side rail
 * in a wide window and as top and bottom bars in a narrow one. Both frames exist from the start
 * and applyWidth() shows one of them. A click, a change in AuthProvider or a change of width class
 * ends in rebuild(), which refreshes the navigation from sections() and m_selected and then
 * replaces the screen if needed. A new screen is made at once but swapped in by a timer.
 * SyncProvider only drives the badges, and the first showing starts the background work.
 */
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
#include <algorithm>

namespace {

// Used for the scroll area and as the most the column inside may take. With margins of 8 on both
// sides, 100 remain for the company's name.
constexpr int kSideWidth = 116;

// The body's column. It tells the scroll area around it no height for
// width: the scroll area would take the screen's preferred height (a
// wrapped label or chips within it are enough) where the minimum is what
// decides whether to scroll.
class BodyLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    bool hasHeightForWidth() const override { return false; }
};
// Four sections and a last button for the rest, so the sheet lists the sections from index 4 on.
constexpr int kBottomEntries = 5;

// At most two lines of text cut with an ellipsis.
QString twoLines(const QString& text, const QFontMetrics& fm, int width)
{
    // Measures the text wrapped to the width; the rectangle's height of 10000 merely leaves room
    // for the lines.
    auto height = [&](const QString& t) {
        return fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, t).height();
    };
    if (height(text) <= 2 * fm.lineSpacing())
        return text;
    QString cut = text;
    // Shortens by one character at a time and measures again with the ellipsis on, since wrapping
    // makes the height hard to foresee. Trimming keeps a space from standing before the ellipsis.
    while (!cut.isEmpty()) {
        cut.chop(1);
        const QString candidate = cut.trimmed() + QStringLiteral("…");
        if (height(candidate) <= 2 * fm.lineSpacing())
            return candidate;
    }
    return text;
}

void setNavIcon(QToolButton* b, const QString& icon, bool selected)
{
    // The icon is rendered at the button's current icon size, so setIconSize() has to come before
    // this call.
    const int size = b->iconSize().width();
    b->setIcon(Theme::icon(icon, selected ? Theme::seed : Theme::mutedText, size));
}

QToolButton* navButton(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A click toggles the button by itself, whatever is selected. The click handlers therefore
    // lead to rebuild() or updateBottomBar(), which set the checked state again from m_selected.
    b->setCheckable(true);
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    // Without focus, a click on the navigation leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    Theme::setClass(b, QStringLiteral("nav"));
    return b;
}

} // namespace

// Creates the widgets of both frames once, in the order top bar, side column, body, bottom bar.
// Names, icons and the screen itself come from rebuild() at the end, which touches nearly all of
// these widgets and so needs them to exist.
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
    Theme::setClass(m_topBar, QStringLiteral("topBar"));
    auto* top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(12, 8, 12, 8);
    top->setSpacing(10);
    m_avatarNarrow = new CompanyAvatar(15, m_topBar);
    m_avatarNarrow->setObjectName(QStringLiteral("companyAvatarNarrow"));
    auto* title = new ElidedLabel(m_topBar);
    title->setObjectName(QStringLiteral("shellTitle"));
    Theme::setTextRole(title, Theme::TextRole::heading);
    // With its width ignored, a long title is cut by the label and does not push the window wider.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title = title;
    m_badgeNarrow = new StatusChip(QStringLiteral("Local"), Theme::statusColor(Theme::Status::neutral), QStringLiteral("cloud_queue"), m_topBar);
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
    Theme::setClass(m_side, QStringLiteral("side"));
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
    Theme::setTextRole(m_companyName, Theme::TextRole::label);
    side->addWidget(m_companyName);
    auto* branch = new ElidedLabel(m_side);
    branch->setObjectName(QStringLiteral("shellBranch"));
    branch->setAlignment(Qt::AlignHCenter);
    branch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Theme::setTextRole(branch, Theme::TextRole::note);
    m_branchName = branch;
    side->addWidget(m_branchName);
    side->addSpacing(6);
    // Left empty here: rebuild() adds the buttons, as their number depends on the user's rights.
    m_rail = new QWidget(m_side);
    m_railLayout = new QVBoxLayout(m_rail);
    m_railLayout->setContentsMargins(0, 0, 0, 0);
    m_railLayout->setSpacing(2);
    side->addWidget(m_rail);
    side->addStretch(1);
    m_badge = new StatusChip(QStringLiteral("Local"), Theme::statusColor(Theme::Status::neutral), QStringLiteral("cloud_queue"), m_side);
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
    // A short window gets a tighter rail (fitRail); the column only scrolls
    // where not even the icons alone fit.
    m_sideScroll = new QScrollArea(this);
    m_sideScroll->setObjectName(QStringLiteral("shellSideScroll"));
    m_sideScroll->setFrameShape(QFrame::NoFrame);
    m_sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_sideScroll->setWidgetResizable(true);
    Theme::setClass(m_sideScroll, QStringLiteral("side"));
    m_side->setMinimumWidth(0);
    m_side->setMaximumWidth(kSideWidth);
    m_sideScroll->setWidget(m_side);
    m_sideScroll->setFixedWidth(kSideWidth);
    middle->addWidget(m_sideScroll);

    m_sideDivider = new QFrame(this);
    m_sideDivider->setFixedWidth(1);
    Theme::setClass(m_sideDivider, QStringLiteral("vdivider"));
    middle->addWidget(m_sideDivider);

    // The screen fills the body; only a window shorter (or narrower) than
    // the screen can be makes it scroll, and never grows the window past
    // the screen's edge, where the bottom navigation would be lost.
    m_bodyScroll = new QScrollArea(this);
    m_bodyScroll->setObjectName(QStringLiteral("shellBodyScroll"));
    m_bodyScroll->setFrameShape(QFrame::NoFrame);
    m_bodyScroll->setWidgetResizable(true);
    Theme::setClass(m_bodyScroll, QStringLiteral("bare"));
    m_body = new QWidget(m_bodyScroll);
    m_body->setObjectName(QStringLiteral("shellBody"));
    Theme::setClass(m_body, QStringLiteral("bare"));
    m_bodyLayout = new BodyLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_bodyScroll->setWidget(m_body);
    middle->addWidget(m_bodyScroll, 1);

    // Narrow: the bottom bar.
    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("shellBottomBar"));
    m_bottomBar->setAttribute(Qt::WA_StyledBackground);
    Theme::setClass(m_bottomBar, QStringLiteral("bottomBar"));
    auto* bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->setSpacing(2);
    for (int i = 0; i < kBottomEntries; ++i) {
        auto* b = navButton(QStringLiteral("navBottom_%1").arg(i), m_bottomBar);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        b->setProperty("fit", QStringLiteral("tight")); // the bar is as short as a thumb allows
        Theme::setClass(b, QStringLiteral("nav"));
        // Each handler keeps its own i. The first four buttons select the section at their
        // position; the last one opens the sheet.
        connect(b, &QToolButton::clicked, this, [this, i]() {
            if (i < kBottomEntries - 1) {
                select(i);
            } else {
                // The click has just toggled the button, though the selection is still the same;
                // this puts the look back before the sheet opens.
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
    // Zero means the next turn of the event loop. Starting the timer again while it is pending
    // still gives a single swap, of the latest screen.
    m_swapTimer->setInterval(0);
    connect(m_swapTimer, &QTimer::timeout, this, &ShellScreen::swapScreens);

    connect(&m_auth, &AuthProvider::changed, this, &ShellScreen::rebuild);
    connect(&m_sync, &SyncProvider::changed, this, &ShellScreen::updateBadges);

    // Has to be known before rebuild(), since fitRail() asks it whether the rail is in use.
    m_narrow = isMobileWidth(this);
    rebuild();
    applyWidth();
}

ShellScreen::~ShellScreen() = default;

// Worked out anew on each call from the current rights, so an index is only a position in today's
// list. Index 4 is "Electrónicos" for a user who may see others' sales and "Clientes" for one who
// may not. The list has 7 to 10 entries and is never empty, which the clamping in select() and
// rebuild() relies on.
QList<ShellScreen::Section> ShellScreen::sections() const
{
    QList<Section> list = {
        {SectionId::home, QStringLiteral("Inicio"), QStringLiteral("dashboard")},
        {SectionId::sell, QStringLiteral("Vender"), QStringLiteral("point_of_sale")},
        {SectionId::products, QStringLiteral("Productos"), QStringLiteral("inventory_2")},
        {SectionId::sales, QStringLiteral("Ventas"), QStringLiteral("receipt_long")},
    };
    // The electronic documents are every document of the company, whoever
    // sold it: a seller sees them only with the right to see others' sales.
    if (m_auth.canViewOthersSales())
        list << Section{SectionId::electronic, QStringLiteral("Electrónicos"), QStringLiteral("verified")};
    list << Section{SectionId::customers, QStringLiteral("Clientes"), QStringLiteral("people")};
    list << Section{SectionId::cash, QStringLiteral("Caja"), QStringLiteral("payments")};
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
    // An index out of range goes to the nearest end: 12 in a list of 7 becomes 6.
    m_selected = std::clamp(index, 0, count - 1);
    // Runs also when the index is the old one, as the clicked button has toggled itself and must
    // be checked again. The screen is kept in that case.
    rebuild();
}

// Brings the whole shell in line with the user, company, branch and selection. It can run as often
// as needed: the rail's buttons, its measured heights and the screen are only renewed when what
// they depend on has changed.
void ShellScreen::rebuild()
{
    if (m_loggingOut && !m_auth.signedIn())
        return; // the gate replaces the shell
    const QList<Section> list = sections();
    // Lost rights shorten the list, and the old index may lie past its end: 9 of formerly 10
    // sections becomes 6 when 7 are left.
    m_selected = std::clamp(m_selected, 0, int(list.size()) - 1);

    const auto& company = m_auth.company();
    const QString logo = company ? company->logo : QString();
    m_avatar->setLogo(logo);
    m_avatarNarrow->setLogo(logo);
    const QString companyName = company ? company->name : QString();
    m_companyName->setToolTip(companyName);
    // The label gets at most two lines within 100 pixels; the tooltip above carries the name
    // uncut.
    m_companyName->setText(twoLines(companyName, m_companyName->fontMetrics(), kSideWidth - 16));
    const auto& branch = m_auth.branch();
    static_cast<ElidedLabel*>(m_branchName)->setFullText(branch ? QStringLiteral("📍 ") + branch->name : QString());
    const QString userName = m_auth.user() ? m_auth.user()->name : QString();
    m_logoutButton->setToolTip(QStringLiteral("Cerrar sesión (") + userName + QStringLiteral(")"));

    // The rail: one entry per section.
    const QString railKey = companyName + QString::number(list.size()) + (branch ? branch->name : QString());
    if (railKey != m_side->property("railKey").toString()) {
        m_side->setProperty("railKey", railKey);
        std::fill(std::begin(m_railNeeds), std::end(m_railNeeds), -1);
    }
    // Buttons are made anew only when their number changes. A handler knows just its position, so
    // for an equal number it is enough to refresh text, icon and checked state below.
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
    }
    // Needed even when the fit stays the same, because it also sets each icon's tint for the
    // selection and the avatar's tooltip. fitRail() may then choose another fit.
    applyRailFit(m_railFit);
    fitRail();
    static_cast<ElidedLabel*>(m_title)->setFullText(list[m_selected].label);
    updateBottomBar();
    updateBadges();
    showSelectedScreen();
}

// Puts the side column into one of its forms, from names, avatar and labelled buttons down to bare
// icons. fitRail() also calls it just to measure, so it must set each property that differs
// between the fits, whatever fit was applied before.
void ShellScreen::applyRailFit(RailFit fit)
{
    m_railFit = fit;
    const bool labels = fit != RailFit::icons;
    // The middle fits save height with icons of 20; without labels there is room for 24 again.
    const int iconSize = fit == RailFit::full || fit == RailFit::icons ? 24 : 20;
    m_companyName->setVisible(fit == RailFit::full);
    m_branchName->setVisible(fit == RailFit::full && m_auth.branch().has_value());
    m_avatar->setVisible(fit == RailFit::full || fit == RailFit::tight);
    // Without the names beside it, the avatar says them.
    const auto& company = m_auth.company();
    const auto& branch = m_auth.branch();
    m_avatar->setToolTip(fit == RailFit::full || !company
                             ? QString()
                             : company->name + (branch ? QStringLiteral(" · ") + branch->name : QString()));
    m_side->layout()->setContentsMargins(8, fit == RailFit::full ? 16 : 8, 8, fit == RailFit::full ? 12 : 8);
    m_railLayout->setSpacing(fit == RailFit::full ? 2 : 0);
    // Goes into the "fit" property of the buttons: empty for the full rail, "tight" while labels
    // remain, "icons" without them.
    const QString fitName = fit == RailFit::full ? QString() : labels ? QStringLiteral("tight") : QStringLiteral("icons");
    const QList<Section> list = sections();
    // Bounded by both lists, as the rights can change the sections before rebuild() has made
    // matching buttons.
    for (int i = 0; i < m_railButtons.size() && i < list.size(); ++i) {
        QToolButton* b = m_railButtons[i];
        b->setToolButtonStyle(labels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        b->setIconSize(QSize(iconSize, iconSize));
        // Without a label under the icon, the tooltip is what names the section.
        b->setToolTip(labels ? QString() : list[i].label);
        if (b->property("fit").toString() != fitName) {
            b->setProperty("fit", fitName);
            // Qt does not apply style sheet rules again when a property they select by changes, so
            // the button is polished anew. This is skipped when the value is the same.
            b->style()->unpolish(b);
            b->style()->polish(b);
        }
        setNavIcon(b, list[i].icon, i == m_selected);
        b->updateGeometry();
    }
    // The layouts keep the sizes they measured: they measure again.
    m_railLayout->invalidate();
    m_rail->updateGeometry();
    m_side->layout()->invalidate();
}

// Chooses the first fit, in the order of the enum, whose height the window can hold. If the first
// needs 700 and the second 620, a window of 650 gets the second, and the later ones are not
// measured. When none fits, the icons remain and the column scrolls.
void ShellScreen::fitRail()
{
    // Measured once shown: only then do the entries have the style sheet's
    // sizes, and the window its real height.
    if (m_narrow || !isVisible())
        return;
    RailFit chosen = RailFit::icons;
    for (int i = 0; i < railFits; ++i) {
        const auto fit = static_cast<RailFit>(i);
        // Measuring means applying the fit and asking the column for its height. The result is
        // kept, so that resizing the window does not lay out each form again.
        if (m_railNeeds[i] < 0) {
            applyRailFit(fit);
            m_railNeeds[i] = m_side->sizeHint().height();
        }
        if (m_railNeeds[i] <= height()) {
            chosen = fit;
            break;
        }
    }
    // Measuring may have left another fit applied, and a kept height applies none, so the choice
    // is applied unless it is already in place.
    if (chosen != m_railFit)
        applyRailFit(chosen);
}

// Shows the first four sections and lets the last button stand for the rest. With index 5
// selected, that button carries the label and icon of section 5 and is checked; with an index from
// 0 to 3 it reads "Más".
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

// Turns the sync state into a label, a colour and an icon, and gives both badges the same, so that
// a change of width needs no update.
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
        color = Theme::statusColor(Theme::Status::info);
        icon = QStringLiteral("sync");
        break;
    case SyncState::error:
        label = QStringLiteral("Error");
        color = Theme::statusColor(Theme::Status::failed);
        icon = QStringLiteral("sync_problem");
        break;
    case SyncState::success:
        label = QStringLiteral("Al día");
        color = Theme::statusColor(Theme::Status::ok);
        icon = QStringLiteral("cloud_done");
        break;
    case SyncState::idle:
        // An idle state still tells unsent work: with 3 pending the badge reads "3 pend.", with
        // none "Local".
        if (m_sync.pending() < 1) {
            label = QStringLiteral("Local");
            color = Theme::statusColor(Theme::Status::neutral);
            icon = QStringLiteral("cloud_queue");
        } else {
            label = QString::number(m_sync.pending()) + QStringLiteral(" pend.");
            color = Theme::statusColor(Theme::Status::pending);
            icon = QStringLiteral("cloud_upload");
        }
        break;
    }
    const auto& error = m_sync.lastError();
    // The last error is shown whatever the state is, so the tooltip may explain a badge that reads
    // "Local".
    const QString tip = error && !error->isEmpty() ? *error : QStringLiteral("Estado de sincronización");
    for (StatusChip* chip : {m_badge, m_badgeNarrow}) {
        chip->setLabel(label);
        chip->setColor(color);
        chip->setIcon(icon);
        chip->setToolTip(tip);
    }
}

// Packs the rights into a text of eight digits that can be compared in one step. Only equality
// counts, but the order must stay fixed: the administrator's digit is first, the one for creating
// categories last.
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

// Makes the screen of the selected section, unless the current one still suits. Two pointers track
// the change: m_screen is the newest screen, m_shownScreen the one in the layout, and they differ
// while a swap is pending.
void ShellScreen::showSelectedScreen()
{
    const Section section = sections()[m_selected];
    // New rights (saved here or brought by a sync run) apply at once: the
    // screen is made again with them.
    const QString rights = rightsKey();
    // Most calls of rebuild() end here, so a refresh of the user or the company does not throw
    // away what was being typed on the screen.
    if (m_screen && m_screenSection == section.id && rights == m_screenRights)
        return;
    // Stored with the section as the state the new screen is made for; the test above compares
    // against both the next time.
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

// Puts the newest screen in the place of the shown one. It does nothing when there is no screen or
// when the newest is already shown.
void ShellScreen::swapScreens()
{
    if (!m_screen || m_screen == m_shownScreen)
        return;
    if (m_shownScreen) {
        m_bodyLayout->removeWidget(m_shownScreen);
        m_shownScreen->hide();
        // Deleted later, not at once, because events of the old screen may still be in progress.
        m_shownScreen->deleteLater();
    }
    m_shownScreen = m_screen;
    m_bodyLayout->addWidget(m_screen);
    m_screen->show();
}

// The screens become children of m_body, which owns them until swapScreens() or
// showSelectedScreen() discards them. A case that ends in break gets the placeholder: suppliers
// and electronic documents ask for their right again and fall back to it.
QWidget* ShellScreen::createScreen(const Section& section)
{
    switch (section.id) {
    case SectionId::sell:
        return new PosScreen(m_auth, m_cart, m_sync, m_facturacion, m_queue, m_body);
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
        if (m_auth.canViewOthersSales())
            return new ElectronicosScreen(m_auth, m_facturacion, m_body);
        break;
    case SectionId::settings:
        return new SettingsScreen(m_auth, m_sync, m_facturacion, m_body);
    case SectionId::cash:
        return new CashScreen(m_auth, m_body);
    }
    return new SectionPlaceholder(section.label, section.icon, m_body);
}

// Only switches visibility. The hidden frame keeps its widgets, and rebuild() keeps those up to
// date as well.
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
        // Stored before the two calls, as applyWidth() and the fitRail() inside rebuild() read it.
        // While the width class stays the same, only a new height matters, and then only for the
        // rail.
        m_narrow = narrow;
        applyWidth();
        rebuild();
    } else if (event->size().height() != event->oldSize().height()) {
        fitRail();
    }
}

void ShellScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Heights measured before this showing may come from other style sizes, so they are all taken
    // again.
    std::fill(std::begin(m_railNeeds), std::end(m_railNeeds), -1);
    fitRail();
    // A window can be shown many times, for instance after being hidden; the work below starts
    // only with the first.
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

// Refreshes the count of pending changes, then sets up automatic syncing and sends the queued
// invoices. The shell can be destroyed during a wait, so self is tested before any member is used
// again.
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
    // Asked for again, since the company may have changed or gone while the count was being read.
    if (const auto company = m_auth.company())
        co_await m_queue.sendNow(*company);
}

// Asks first, mentioning the cart when it is not empty, and ends the session only on a yes. The
// logout button and the sheet of further sections both lead here.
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
    // The queue and the cart are put away while the session still exists. The flag must be set
    // before logout(): the change it signals would otherwise run rebuild() without a signed-in
    // user.
    m_queue.dispose();
    m_loggingOut = true;
    m_cart.clear();
    co_await m_auth.logout();
}

// Offers the sections that have no button in the bottom bar and carries out the choice. With 10
// sections the sheet lists the indexes 4 to 9 and returns 104 to 109 for them.
QCoro::Task<void> ShellScreen::openMoreSheet()
{
    QPointer<ShellScreen> self(this);
    QList<MoreSheet::Entry> entries;
    const QList<Section> list = sections();
    for (int i = kBottomEntries - 1; i < list.size(); ++i)
        entries << MoreSheet::Entry{i, list[i].label, list[i].icon};
    // The sheet is a child of the shell and would go with it during the wait, so it is held by a
    // pointer that then turns null.
    QPointer<MoreSheet> sheet = new MoreSheet(entries, m_selected, this);
    const int result = co_await openDialog(sheet.data());
    if (sheet)
        sheet->deleteLater();
    if (!self)
        co_return;
    // Tells the results apart: 100 and above is a section, 1 the logout. Anything else means
    // closed without a choice, and the bar is just set right again.
    if (MoreSheet::isSection(result))
        select(MoreSheet::sectionOf(result));
    else if (result == MoreSheet::logoutResult)
        co_await logout();
    else
        updateBottomBar();
}
