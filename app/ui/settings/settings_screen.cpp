/*
 * Frames the settings as a strip of buttons over a QTabWidget whose own bar is hidden. The
 * constructor adds an empty page for each entry of specs(), and ensure() puts the content in a
 * page when it is first needed. A click on a button changes the current index, and the
 * currentChanged signal then makes the content and repaints the strip. m_specs, m_contents,
 * m_tabButtons and the pages run in parallel: one index means the same tab in all four.
 */
#include "ui/settings/settings_screen.h"

#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/invoicing/facturacion_tab.h"
#include "ui/settings/branches_tab.h"
#include "ui/settings/cash_tab.h"
#include "ui/settings/company_tab.h"
#include "ui/settings/permissions_tab.h"
#include "ui/settings/printer_tab.h"
#include "ui/settings/receipt_tab.h"
#include "ui/settings/scale_tab.h"
#include "ui/settings/sync_tab.h"
#include "ui/settings/users_tab.h"
#include "ui/theme/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_header.h"

#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

SettingsScreen::SettingsScreen(AuthProvider& auth, SyncProvider& sync, FacturacionService& facturacion, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_sync(sync),
      m_facturacion(facturacion)
{
    setObjectName(QStringLiteral("settingsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new ScreenHeader(QStringLiteral("Configuración"),
                                    QStringLiteral("Empresa, comprobantes, impresora y sincronización"), {}, this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    header->setContentsMargins(24, 20, 24, 8);
    column->addWidget(header);

    // Returning here leaves m_tabs null and the lists empty. The public methods have to cope with
    // that: showTab() and content() give nullptr, and tabLabels() and tabIcons() give empty lists.
    if (!m_auth.user() || !m_auth.user()->isAdmin()) {
        auto* notice = new EmptyState(QStringLiteral("lock"), QStringLiteral("Solo para administradores"),
                                      QStringLiteral("Pide a un administrador de la empresa que cambie la configuración."),
                                      nullptr, this);
        notice->setObjectName(QStringLiteral("settingsNotAdmin"));
        column->addWidget(notice, 1);
        return;
    }

    m_specs = specs();
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    // The tabs wrap onto a second row when the window is narrow: none hides
    // behind scroll arrows. The tab bar itself stays hidden; the strip of
    // buttons drives it.
    m_tabs->tabBar()->hide();
    m_tabs->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; border-top: 1px solid %1; }")
                              .arg(Theme::divider.name()));
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("settingsTabStrip"));
    auto* flow = new FlowLayout(strip, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_specs.size(); ++i) {
        auto* button = new QToolButton(strip);
        button->setObjectName(QStringLiteral("settingsTabButton_%1").arg(i));
        button->setText(m_specs[i].label);
        button->setCheckable(true);
        // Exclusive among the buttons with the same parent, so all of them have to be children of
        // the strip.
        button->setAutoExclusive(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(18, 18));
        button->setCursor(Qt::PointingHandCursor);
        Theme::setClass(button, QStringLiteral("tab"));
        // The index is captured by value and stays right because tabs are not moved or removed
        // after this.
        connect(button, &QToolButton::clicked, this, [this, i]() { m_tabs->setCurrentIndex(i); });
        flow->addWidget(button);
        m_tabButtons << button;
    }
    column->addWidget(strip);
    for (int i = 0; i < m_specs.size(); ++i) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(QStringLiteral("settingsPage_%1").arg(i));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        m_tabs->addTab(page, m_specs[i].label);
        // A null entry marks a page whose content is still to be made; ensure() tests for it.
        m_contents << nullptr;
    }
    column->addWidget(m_tabs, 1);
    // Connected after the pages are added, because adding the first one already makes it current.
    // That change goes unheard, so ensure(0) and paintIcons() are called by hand below.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        ensure(index);
        paintIcons();
    });
    ensure(0);
    paintIcons();
}

// The order must match the Tab enum, because showTab() and content() use the enum's value as an
// index: scale is 8, and "Balanza" is the ninth entry. A new tab goes in the same place in both.
// The functions capture this and run later, from ensure(), with the page as the parent.
QList<SettingsScreen::TabSpec> SettingsScreen::specs()
{
    return {
        {QStringLiteral("Empresa"), QStringLiteral("business"),
         [this](QWidget* p) { return new CompanyTab(m_auth, p); }},
        {QStringLiteral("Sucursales"), QStringLiteral("store"),
         [this](QWidget* p) { return new BranchesTab(m_auth, p); }},
        {QStringLiteral("Comprobante"), QStringLiteral("receipt_long"),
         [this](QWidget* p) { return new ReceiptTab(m_auth, p); }},
        {QStringLiteral("Facturación SUNAT"), QStringLiteral("verified"),
         [this](QWidget* p) { return invoicingTab(p); }},
        {QStringLiteral("Impresora"), QStringLiteral("print"),
         [this](QWidget* p) { return new PrinterTab(m_auth, p); }},
        {QStringLiteral("Sincronización"), QStringLiteral("cloud_sync"),
         [this](QWidget* p) { return new SyncTab(m_auth, m_sync, p); }},
        {QStringLiteral("Usuarios"), QStringLiteral("group"),
         [this](QWidget* p) { return new UsersTab(m_auth, p); }},
        {QStringLiteral("Permisos"), QStringLiteral("admin_panel_settings"),
         [this](QWidget* p) { return new PermissionsTab(m_auth, p); }},
        {QStringLiteral("Balanza"), QStringLiteral("label"), [this](QWidget* p) { return new ScaleTab(m_auth, p); }},
        {QStringLiteral("Caja"), QStringLiteral("point_of_sale"), [this](QWidget* p) { return new CashTab(m_auth, p); }},
    };
}

QWidget* SettingsScreen::invoicingTab(QWidget* parent)
{
    return new FacturacionTab(m_auth, m_facturacion, parent);
}

// Sets the checked state as well as the colour, so the strip also follows a tab chosen in code
// through showTab(), where no button was clicked.
void SettingsScreen::paintIcons()
{
    for (int i = 0; i < m_specs.size(); ++i) {
        const bool current = i == m_tabs->currentIndex();
        const QIcon icon = Theme::icon(m_specs[i].icon, current ? Theme::seed : Theme::mutedText, 18);
        m_tabs->setTabIcon(i, icon);
        if (i < m_tabButtons.size()) {
            m_tabButtons[i]->setIcon(icon);
            m_tabButtons[i]->setChecked(current);
        }
    }
}

// Can be called again for the same tab: a page that has its content is left alone, as is an index
// out of range, such as the -1 of a tab widget with no current page. Content is kept once made, so
// going back to a tab shows the same widget with its state. The saved() signal is looked up by
// name because the contents share only the QWidget type; a tab without it is just not connected.
void SettingsScreen::ensure(int index)
{
    if (index < 0 || index >= m_contents.size() || m_contents[index])
        return;
    QWidget* page = m_tabs->widget(index);
    QWidget* content = m_specs[index].make(page);
    page->layout()->addWidget(content);
    // Recorded at once, so a later call for this index returns early instead of adding a second
    // widget to the page.
    m_contents[index] = content;
    // What a tab stores waits in the sync queue: the shell's badge counts it.
    if (content->metaObject()->indexOfSignal("saved()") >= 0)
        connect(content, SIGNAL(saved()), this, SLOT(refreshPending()));
}

// Has to stay a slot with this exact name: ensure() connects it through the SLOT() text, which is
// matched at run time, so a rename would still compile but the connection would fail.
void SettingsScreen::refreshPending()
{
    if (const auto& company = m_auth.company())
        fireAndForget(m_sync.refreshPending(company->id));
}

QStringList SettingsScreen::tabLabels() const
{
    QStringList labels;
    // Without tabs, as for a user who is not an administrator, the list is empty.
    if (m_tabs)
        for (int i = 0; i < m_tabs->count(); ++i)
            labels << m_tabs->tabText(i);
    return labels;
}

QStringList SettingsScreen::tabIcons() const
{
    QStringList icons;
    for (const TabSpec& spec : m_specs)
        icons << spec.icon;
    return icons;
}

QWidget* SettingsScreen::showTab(Tab tab)
{
    if (!m_tabs)
        return nullptr;
    m_tabs->setCurrentIndex(int(tab));
    // Selecting the tab that is already current emits no signal, so the content is asked for
    // directly. After a real change the signal has already made it, and this call returns at once.
    ensure(int(tab));
    return m_contents.value(int(tab));
}

QWidget* SettingsScreen::content(Tab tab) const
{
    // value() gives nullptr for an index outside the list, which covers the screen without tabs.
    return m_contents.value(int(tab));
}
