/*
 * Shows the seller permissions of the company as switches and writes them back on request. One
 * static list drives the rows: the constructor makes one per entry, and m_switches and m_icons
 * keep the order of that list, so an index means the same flag in all three. toggle() finds a
 * switch by its flag, _refresh() derives icons and enabled states from the switches, and _save()
 * copies the switches into a Company record. m_shown holds the record a change is measured
 * against; once the tab is built, it moves on only after a successful save.
 */
#include "ui/settings/permissions_tab.h"

#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/wrapping_label.h"
#include "ui/settings/toggle_switch.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// References copy nothing at start-up, when objects of another source file may not be set up yet;
// the colours are read when an icon is drawn.
const QColor& onGreen = Theme::success;
const QColor& offGrey = Theme::subtleText;

} // namespace

// A new entry gets its row, its icon and its place in a save with no other change here, as the
// loops run over this list. The constructor and _refresh() use the result of toggle() for the two
// wholesale flags without a null test, so both have to stay listed.
const QList<PermissionsTab::Permission>& PermissionsTab::permissions()
{
    static const QList<Permission> list = {
        {&Company::permSellerAdjustStock, "adjustStock", "inventory",
         QStringLiteral("Modificar el stock de los productos"),
         QStringLiteral("Ajustes manuales de inventario y stock inicial al crear productos. Vender siempre descuenta "
                        "stock normalmente.")},
        {&Company::permSellerManageProducts, "manageProducts", "edit_note",
         QStringLiteral("Editar y eliminar productos"),
         QStringLiteral("Habilita \"Editar\" y \"Eliminar\" en el menú del producto. Sin este permiso tampoco puede "
                        "recrear productos para alterar el stock.")},
        {&Company::permSellerCreateProducts, "createProducts", "add_box", QStringLiteral("Crear productos nuevos"),
         QStringLiteral("Muestra u oculta el botón \"Nuevo producto\".")},
        {&Company::permSellerCreateCategories, "createCategories", "category", QStringLiteral("Gestionar categorías"),
         QStringLiteral("Crear, renombrar y eliminar categorías (botón \"Categorías\").")},
        {&Company::permSellerViewCost, "viewCost", "payments", QStringLiteral("Ver los precios de compra (costo)"),
         QStringLiteral("Muestra u oculta el costo de compra en el formulario de producto.")},
        {&Company::permSellerViewWholesale, "viewWholesale", "visibility",
         QStringLiteral("Ver los precios al por mayor"),
         QStringLiteral("Muestra u oculta el precio mayorista en el catálogo, el punto de venta y el formulario de "
                        "producto.")},
        {&Company::permSellerWholesaleSales, "wholesaleSales", "local_shipping",
         QStringLiteral("Realizar ventas al por mayor"),
         QStringLiteral("Habilita el modo Mayorista en el punto de venta. Requiere poder ver los precios al por "
                        "mayor.")},
        {&Company::permSellerVoidSales, "voidSales", "block", QStringLiteral("Anular ventas"),
         QStringLiteral("Permite anular ventas desde el historial de ventas.")},
        {&Company::permSellerViewOthersSales, "viewOthersSales", "groups",
         QStringLiteral("Ver ventas de otros usuarios"),
         QStringLiteral("Sin este permiso, el vendedor solo ve en el historial las ventas que registró.")},
        {&Company::permSellerOpenDrawer, "openDrawer", "point_of_sale", QStringLiteral("Abrir el cajón sin venta"),
         QStringLiteral("Muestra el botón \"Abrir cajón\" en el punto de venta. Cada apertura queda registrada con el "
                        "usuario y la hora.")},
        {&Company::permSellerCashMovements, "cashMovements", "payments",
         QStringLiteral("Registrar ingresos y retiros de efectivo"),
         QStringLiteral("Permite registrar en su caja abierta el efectivo que entra o sale con un motivo.")},
    };
    return list;
}

PermissionsTab::PermissionsTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("permissionsTab"));
    auto* card = new SettingsCard(QStringLiteral("permissionsCard"));
    QVBoxLayout* column = card->column();
    column->setSpacing(12);

    auto* intro = new QLabel(QStringLiteral("Define qué puede hacer el rol VENDEDOR. Los administradores siempre tienen "
                                            "acceso completo. Estos permisos son de toda la empresa y se sincronizan a "
                                            "todas las sucursales."),
                             card);
    intro->setObjectName(QStringLiteral("permIntro"));
    intro->setWordWrap(true);
    Theme::setClass(intro, QStringLiteral("muted"));
    column->addWidget(intro);

    // A copy, so that all rows are filled from the same record. With no company the switches start
    // off and the discount at 0, and _save() does nothing until there is one.
    const std::optional<Company> company = m_auth.company();
    if (company)
        m_shown = *company;
    for (const Permission& p : permissions()) {
        const QString key = QString::fromLatin1(p.key);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* icon = new QLabel(card);
        icon->setObjectName(QStringLiteral("permIcon_") + key);
        icon->setFixedSize(28, 28);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new WrappingLabel(p.title, card);
        title->setObjectName(QStringLiteral("permTitle_") + key);
        title->setWordWrap(true);
        Theme::setTextRole(title, Theme::TextRole::strong);
        auto* subtitle = new WrappingLabel(p.subtitle, card);
        subtitle->setObjectName(QStringLiteral("permSubtitle_") + key);
        subtitle->setWordWrap(true);
        Theme::setTextRole(subtitle, Theme::TextRole::caption);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto* toggle = new ToggleSwitch(QStringLiteral("perm_") + key, card);
        // p.flag is a pointer to member, so this reads the field of the record that the row stands
        // for.
        toggle->setChecked(company ? (*company).*(p.flag) : false);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addLayout(row);
        m_switches << toggle;
        m_icons << icon;
    }

    // A seller who cannot see wholesale prices cannot sell at them either.
    ToggleSwitch* view = toggle(&Company::permSellerViewWholesale);
    ToggleSwitch* sell = toggle(&Company::permSellerWholesaleSales);
    // A stored record may hold wholesale sales without the view permission. The switch then starts
    // off while m_shown keeps the stored true, so the next save counts it as a change.
    if (!view->isChecked())
        sell->setChecked(false);
    for (ToggleSwitch* t : m_switches) {
        // The initial states are set before this, so filling the switches does not run the
        // handler. Turning the view back on frees the sales switch again but leaves it off.
        connect(t, &ToggleSwitch::toggled, this, [this, t, view, sell](bool on) {
            if (t == view && !on)
                sell->setChecked(false);
            _refresh();
        });
    }

    // The largest discount a seller may give, in percent of the sale.
    auto* discountRow = new QHBoxLayout;
    discountRow->setSpacing(12);
    auto* discountIcon = new QLabel(card);
    discountIcon->setFixedSize(28, 28);
    discountIcon->setPixmap(Theme::icon(QStringLiteral("local_offer"), onGreen, 24).pixmap(24, 24));
    discountRow->addWidget(discountIcon, 0, Qt::AlignTop);
    auto* discountTexts = new QVBoxLayout;
    discountTexts->setSpacing(2);
    auto* discountTitle = new WrappingLabel(QStringLiteral("Descuento máximo por venta"), card);
    discountTitle->setObjectName(QStringLiteral("permTitle_maxDiscount"));
    discountTitle->setWordWrap(true);
    Theme::setTextRole(discountTitle, Theme::TextRole::strong);
    auto* discountSubtitle = new WrappingLabel(
        QStringLiteral("Porcentaje del total de la venta que un vendedor puede descontar. 0 % no permite descuentos."),
        card);
    discountSubtitle->setWordWrap(true);
    Theme::setTextRole(discountSubtitle, Theme::TextRole::caption);
    discountTexts->addWidget(discountTitle);
    discountTexts->addWidget(discountSubtitle);
    discountRow->addLayout(discountTexts, 1);
    m_maxDiscount = new QDoubleSpinBox(card);
    m_maxDiscount->setObjectName(QStringLiteral("permMaxDiscount"));
    // Range and decimals come before setValue(), which clamps and rounds to them: with the default
    // maximum of 99.99 a stored 100 would show as 99.99.
    m_maxDiscount->setRange(0, 100);
    m_maxDiscount->setDecimals(2);
    m_maxDiscount->setSingleStep(1);
    m_maxDiscount->setSuffix(QStringLiteral(" %"));
    m_maxDiscount->setValue(company ? company->permSellerMaxDiscount : 0);
    m_maxDiscount->setMinimumWidth(110);
    discountRow->addWidget(m_maxDiscount, 0, Qt::AlignVCenter);
    column->addLayout(discountRow);

    m_save = new QPushButton(Theme::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Guardar permisos"), card);
    m_save->setObjectName(QStringLiteral("permSaveButton"));
    Theme::setClass(m_save, QStringLiteral("primary"));
    m_save->setMinimumHeight(44);
    column->addSpacing(4);
    column->addWidget(m_save, 0, Qt::AlignLeft);

    card->fillTab(this);

    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
    // The first call has to wait until here: it needs the rows and m_save to exist.
    _refresh();
}

// Returns null for a flag that is not in the list. The index found in the list is used for
// m_switches, which works because both are filled in the same order.
ToggleSwitch* PermissionsTab::toggle(bool Company::*flag) const
{
    const QList<Permission>& list = permissions();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].flag == flag)
            return m_switches[i];
    return nullptr;
}

// Sets what follows from the switches and m_saving, and flips no switch itself, so it can be
// called after any change.
void PermissionsTab::_refresh()
{
    const QList<Permission>& list = permissions();
    for (int i = 0; i < list.size(); ++i) {
        const bool on = m_switches[i]->isChecked();
        m_icons[i]->setPixmap(Theme::icon(QString::fromLatin1(list[i].icon), on ? onGreen : offGrey, 24).pixmap(24, 24));
    }
    toggle(&Company::permSellerWholesaleSales)->setEnabled(toggle(&Company::permSellerViewWholesale)->isChecked());
    m_save->setEnabled(!m_saving);
}

// Copies what it needs before the wait, since the tab may be destroyed during it; m_saving keeps a
// second click from starting another save meanwhile.
QCoro::Task<void> PermissionsTab::_save()
{
    if (m_saving || !m_auth.company())
        co_return;
    QPointer<PermissionsTab> self(this);
    // m_shown is the base only while it belongs to the current company; after a change of company
    // the current record takes its place.
    const Company shown = m_shown.id == m_auth.company()->id ? m_shown : *m_auth.company();
    Company company = shown;
    const QList<Permission>& list = permissions();
    for (int i = 0; i < list.size(); ++i)
        company.*(list[i].flag) = m_switches[i]->isChecked();
    // The same rule as between the switches, applied to the record itself, so that it holds
    // whatever state the sales switch is in.
    if (!company.permSellerViewWholesale)
        company.permSellerWholesaleSales = false;
    company.permSellerMaxDiscount = m_maxDiscount->value();
    m_saving = true;
    _refresh();
    QString failure;
    try {
        co_await m_auth.saveCompany(shown, company);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    // Members may be touched only past this test; between the wait and here only locals are used.
    if (!self)
        co_return;
    // Cleared after a failure as well, so that the button works again; m_shown then stays as it
    // was, and a retry compares with the same record.
    m_saving = false;
    _refresh();
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    // The stored record becomes the new base, so the next save is compared with what this one
    // left.
    if (const auto& stored = m_auth.company())
        m_shown = *stored;
    showSnack(this, QStringLiteral("Permisos guardados. Se aplican a todos los vendedores de la empresa."));
    emit saved();
}
