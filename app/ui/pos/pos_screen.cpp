/*
 * Turns what a cashier scans, types, clicks or presses into changes of the shared cart. Signals
 * from the banner and the two panels, plus the shortcut keys, start slots or detached coroutines
 * here; these ask the repository or a dialog, then write to CartProvider, whose changed signal
 * comes back to refresh the tab badge. Both panels are built once, and applyWidth() moves them
 * between a wide row and two tabs. The dialog coroutines share m_dialogOpen, so they do not stack
 * dialogs. The screen may be gone after a co_await, so a QPointer to it is tested before members
 * are used.
 */
#include "ui/pos/pos_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/quantities.h"
#include "data/product_repo.h"
#include "services/checkout/quantity_prefix.h"
#include "services/invoicing/facturacion_service.h"
#include "services/scale/scale_scan.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/invoice_queue_provider.h"
#include "state/sync_provider.h"
#include "ui/cash/cash_banner.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/pos/cart_panel.h"
#include "ui/pos/customer_picker.h"
#include "ui/pos/discount_dialog.h"
#include "ui/pos/quantity_dialog.h"
#include "ui/pos/scan_key_router.h"
#include "ui/theme/theme.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListView>
#include <QResizeEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Holds in the wide row; applyWidth() lifts it again for the tabs.
constexpr int kCartWidth = 380;

// Shows a widget that was hidden. One never hidden is left alone: it is
// shown with its parent, polished and laid out once at its real size, where
// show() on a screen still being built would do both at the default size
// first.
void reveal(QWidget* w)
{
    // isHidden() alone will not do: Qt also reports a child that was never shown as hidden. The
    // attribute tells the two apart, as it is set once show() or hide() was called on the widget.
    if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden())
        w->show();
}

} // namespace

PosScreen::PosScreen(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, FacturacionService& facturacion,
                     InvoiceQueueProvider& queue, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_cart(cart),
      m_sync(sync),
      m_facturacion(facturacion),
      m_queue(queue)
{
    setObjectName(QStringLiteral("posScreen"));
    // Without a company or a branch the ids stay empty strings instead of reading through nothing.
    // They are read once, here.
    const QString companyId = m_auth.company() ? m_auth.company()->id : QString();
    const QString branchId = m_auth.branch() ? m_auth.branch()->id : QString();
    // Has to exist before the catalogue panel, which is handed a reference to it below.
    m_productRepo = std::make_unique<ProductRepo>(m_auth.database(), companyId, branchId);

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The till: "Abrir caja" stands in for selling while the company asks
    // for an open till and this user has none here.
    m_cashBanner = new CashBanner(auth, this);
    m_root->addWidget(m_cashBanner);
    // The banner's button that took the focus hides once the till changed:
    // the scan field and the POS keys (F2...) get it back.
    connect(m_cashBanner, &CashBanner::finished, this, &PosScreen::focusScan);
    m_wide = new QWidget(this);
    m_wideLayout = new QHBoxLayout(m_wide);
    m_wideLayout->setContentsMargins(20, 20, 20, 20);
    m_wideLayout->setSpacing(20);
    m_root->addWidget(m_wide);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("posTabs"));
    m_tabs->setDocumentMode(true);
    // Icon, name and count side by side, as large as a thumb needs.
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->setIconSize(QSize(20, 20));
    Theme::setClass(m_tabs, QStringLiteral("tabs"));
    Theme::setClass(m_tabs->tabBar(), QStringLiteral("tabs"));
    // Also fires while applyWidth() adds or clears the tabs, so tintTabIcons() has to cope with
    // fewer than two of them.
    connect(m_tabs, &QTabWidget::currentChanged, this, &PosScreen::tintTabIcons);
    m_root->addWidget(m_tabs);

    // Both panels are made in the wide row, where they usually stay: moving
    // a built panel to another parent resolves its style sheet again, widget
    // by widget.
    m_catalog = new CatalogPanel(m_auth, *m_productRepo, !isMobileWidth(this), m_wide);
    // The coroutines started from these signals take their arguments by value: the signal's
    // reference may be dead by the time a coroutine resumes.
    connect(m_catalog, &CatalogPanel::submitted, this, [this](const QString& text) { fireAndForget(submitScan(text)); });
    connect(m_catalog, &CatalogPanel::tileChosen, this, &PosScreen::onTile);
    connect(m_catalog, &CatalogPanel::failed, this, &PosScreen::error);
    connect(m_catalog, &CatalogPanel::categoryChosen, this, &PosScreen::focusScan);
    // With nothing typed yet, +, - and Supr in the scan field edit the
    // chosen cart line.
    scanField()->lineEdit()->installEventFilter(this);

    m_cartPanel = new CartPanel(m_auth, m_cart, m_wide);
    connect(m_cartPanel, &CartPanel::clearAsked, this, [this]() { fireAndForget(askClearCart()); });
    connect(m_cartPanel, &CartPanel::customerAsked, this, [this]() { fireAndForget(openCustomerPicker()); });
    connect(m_cartPanel, &CartPanel::discountAsked, this, [this]() { fireAndForget(openDiscount()); });
    connect(m_cartPanel, &CartPanel::checkoutAsked, this, [this]() { fireAndForget(openCheckout()); });
    connect(m_cartPanel, &CartPanel::quantityAsked, this,
            [this](const CartLine& line) { fireAndForget(editQuantity(line)); });
    connect(m_cartPanel, &CartPanel::lineDiscountAsked, this,
            [this](const CartLine& line) { fireAndForget(editLineDiscount(line)); });
    connect(m_cartPanel, &CartPanel::drawerAsked, this, [this]() { fireAndForget(openDrawer()); });
    connect(m_cartPanel, &CartPanel::scaleAsked, this, [this]() { fireAndForget(readScale()); });
    connect(m_cartPanel, &CartPanel::problem, this, &PosScreen::error);
    connect(m_cartPanel, &CartPanel::actionDone, this, &PosScreen::focusScan);

    // The keys work while the focus is on this screen or on a child of it, one more reason why
    // actions hand the focus back to the scan field.
    auto addShortcut = [this](QKeySequence key, auto slot) {
        auto* s = new QShortcut(key, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    // F2 and F4 do nothing on an empty cart, whereas F6 has no such test: a customer may be chosen
    // before the first product.
    addShortcut(QKeySequence(Qt::Key_F2), [this]() {
        if (!m_cart.isEmpty())
            fireAndForget(openCheckout());
    });
    addShortcut(QKeySequence(Qt::Key_F4), [this]() {
        if (!m_cart.isEmpty())
            fireAndForget(openDiscount());
    });
    addShortcut(QKeySequence(Qt::Key_F6), [this]() { fireAndForget(openCustomerPicker()); });
    addShortcut(QKeySequence(Qt::Key_F9), [this]() { fireAndForget(readScale()); });
    fireAndForget(findScale());

    connect(&m_cart, &CartProvider::changed, this, &PosScreen::updateCartTab);

    // What a scanner types goes to the scan field wherever the focus is.
    m_scanRouter = new ScanKeyRouter(this, scanField(), this);
    // Needs both panels built: the scan field lives in one, the lines view in the other.
    m_scanRouter->leaveAlone(m_cartPanel->linesView());

    // Set before applyWidth(), which reads the flag and does not measure. The screen may not have
    // its final size yet; resizeEvent() corrects the choice once the real width falls on the other
    // side.
    m_narrow = isMobileWidth(this);
    applyWidth();

    // Start: the whole catalogue, and the invoicing queue in the background.
    // The catalogue's page follows, so that it shows the loading page it
    // opens on (and not the empty notice for a moment).
    m_catalog->reload();
    m_catalog->updateCatalogView();
    if (const auto company = m_auth.company()) {
        // The company and the queue are passed as parameters, not captured: parameters are copied
        // into the coroutine's frame, while captures would die with this temporary lambda at the
        // first suspension. The QPointer covers a queue that goes away before the send begins.
        fireAndForget([](QPointer<InvoiceQueueProvider> queue, Company c) -> QCoro::Task<void> {
            if (queue)
                co_await queue->sendNow(std::move(c));
        }(QPointer<InvoiceQueueProvider>(&m_queue), *company));
    }
}

// Defined here because the header only forward-declares ProductRepo, and the unique_ptr needs the
// complete type to delete it.
PosScreen::~PosScreen() = default;

QString PosScreen::symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

BarcodeSearchField* PosScreen::scanField() const
{
    return m_catalog->scanField();
}

QList<Product> PosScreen::products() const
{
    return m_catalog->products();
}

bool PosScreen::isLoading() const
{
    return m_catalog->isLoading();
}

int PosScreen::requestCounter() const
{
    return m_catalog->requestCounter();
}

// An empty optional is a dropped answer, an empty list is a search without matches; submitScan()
// treats the two differently.
QCoro::Task<std::optional<QList<Product>>> PosScreen::loadProducts(QString query)
{
    return m_catalog->loadProducts(std::move(query));
}

// Runs once from the constructor and again whenever m_narrow flips. The same two panels are moved,
// not rebuilt, so what they hold survives the switch.
void PosScreen::applyWidth()
{
    // Move the two panels into the wide row or into the tabs.
    m_catalog->setHeaderVisible(!m_narrow);
    if (m_narrow) {
        // On the first run the panels are not in the row's layout yet, and removing them then
        // changes nothing.
        m_wideLayout->removeWidget(m_catalog);
        m_wideLayout->removeWidget(m_cartPanel);
        // Undoes setFixedWidth(), which pins both the minimum and the maximum. Without these two
        // lines the cart would stay 380 px wide inside its tab.
        m_cartPanel->setMinimumWidth(0);
        m_cartPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        // A phone-sized window keeps the whole cart, COBRAR included, in
        // sight down to 600 px of screen: the panel packs tighter.
        m_cartPanel->layout()->setContentsMargins(12, 10, 12, 10);
        m_cartPanel->layout()->setSpacing(6);
        // Filled only when empty, so that a repeated call does not wrap the panels twice.
        if (m_tabs->count() == 0) {
            auto wrap = [this](QWidget* panel) {
                auto* page = new QWidget(m_tabs);
                auto* l = new QVBoxLayout(page);
                l->setContentsMargins(8, 8, 8, 8);
                // Adding the panel to the page's layout also makes the page its parent, which
                // matters when the pages are deleted on the way back to the wide row.
                l->addWidget(panel);
                return page;
            };
            m_tabs->addTab(wrap(m_catalog), Theme::icon(QStringLiteral("grid_view"), Theme::mutedText, 20),
                           QStringLiteral("Productos"));
            m_tabs->addTab(wrap(m_cartPanel), Theme::icon(QStringLiteral("shopping_cart"), Theme::mutedText, 20),
                           QStringLiteral("Carrito"));
            // The number of lines in a pill beside "Carrito".
            m_cartBadge = new QLabel(m_tabs->tabBar());
            m_cartBadge->setObjectName(QStringLiteral("posCartBadge"));
            m_cartBadge->setAlignment(Qt::AlignCenter);
            Theme::setClass(m_cartBadge, QStringLiteral("countBadge"));
            // Index 1 is the cart, the second tab added above.
            m_tabs->tabBar()->setTabButton(1, QTabBar::RightSide, m_cartBadge);
            // The cart may already hold lines, so the fresh badge is filled now instead of at the
            // next change.
            updateCartTab();
            tintTabIcons();
        }
        m_wide->hide();
        m_tabs->show();
    } else {
        if (m_tabs->count() > 0) {
            // The order matters. clear() takes the pages out of the tab widget without deleting
            // them, so their pointers are fetched first; the panels then move to m_wide before the
            // pages go, because deleting a page deletes the children it still has.
            QWidget* p0 = m_tabs->widget(0);
            QWidget* p1 = m_tabs->widget(1);
            m_tabs->clear();
            m_catalog->setParent(m_wide);
            m_cartPanel->setParent(m_wide);
            delete p0;
            delete p1;
        }
        m_cartPanel->setFixedWidth(kCartWidth);
        m_cartPanel->layout()->setContentsMargins(16, 14, 16, 16);
        m_cartPanel->layout()->setSpacing(10);
        // The stretch of 1 gives the catalogue what the fixed cart leaves. At 1280 px: 1280 - 40
        // of margins - 20 of spacing - 380 = 840 px.
        m_wideLayout->addWidget(m_catalog, 1);
        m_wideLayout->addWidget(m_cartPanel);
        reveal(m_catalog);
        reveal(m_cartPanel);
        // The wide row and the tabs share the root layout, and just one of them is shown at a
        // time.
        m_tabs->hide();
        reveal(m_wide);
    }
    // Comes last, once the catalogue has its new place.
    m_catalog->updateGridGeometry();
}

void PosScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = isMobileWidth(this);
    // The panels move only when the width crosses the limit, not at each step of a drag. The focus
    // is noted beforehand because changing a widget's parent takes it away.
    if (narrow != m_narrow) {
        const bool hadFocus = scanField()->lineEdit()->hasFocus();
        m_narrow = narrow;
        applyWidth();
        if (hadFocus)
            focusScan();
    }
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the key out of the field. The keypad's "+" carries KeypadModifier and
    // is let through the mask, while Ctrl and "+" is not. lineKey() stands last in the condition,
    // so it is not called once text has been typed: after "3", a "+" is plain text.
    if (watched == scanField()->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // (Shift is how some keyboards type "+".)
        if (scanField()->text().isEmpty() &&
            (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier &&
            m_cartPanel->lineKey(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PosScreen::tintTabIcons()
{
    const QStringList icons{QStringLiteral("grid_view"), QStringLiteral("shopping_cart")};
    // Bounded by the tabs present as well, since this also runs while they are being added or
    // removed.
    for (int i = 0; i < m_tabs->count() && i < icons.size(); ++i)
        m_tabs->setTabIcon(i, Theme::icon(icons[i], i == m_tabs->currentIndex() ? Theme::seed : Theme::mutedText, 20));
}

void PosScreen::updateCartTab()
{
    // No badge exists in the wide layout, yet the cart's signal still arrives.
    if (!m_cartBadge)
        return;
    const int count = m_cart.count();
    // 99 is shown as it is, 100 becomes "99+", which keeps the pill small.
    m_cartBadge->setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
    m_cartBadge->setVisible(count > 0);
    // The new text may be wider or narrower than the last, so the label is sized to it again.
    m_cartBadge->adjustSize();
}

void PosScreen::focusScan()
{
    // The null test covers the banner's signal, which is connected before the catalogue panel
    // exists.
    if (m_catalog)
        m_catalog->focusScan();
}

void PosScreen::error(const QString& text)
{
    showSnack(this, text, true);
}

bool PosScreen::addToCart(const Product& product, double quantity)
{
    // Called before the cart is touched, as in editQuantity() and editLineDiscount(), and
    // therefore also when add() then refuses the quantity.
    m_cartPanel->markChanged(product.id);
    // The stock is checked against the quantity added (0.350 kg of the last
    // 0.600 kg of a cheese), never against one unit first.
    return m_cart.add(product, quantity);
}

// Tries three readings of the code in turn: a label of the scale, an exact barcode, then a search.
// The first two end the scan when they apply; the search is reached only by a code that is
// neither.
QCoro::Task<void> PosScreen::submitScan(QString text)
{
    QPointer<PosScreen> self(this);
    m_catalog->stopSearch();
    // "3*" before a code makes the quantity 3. With nothing after the prefix the code is empty and
    // the scan ends without adding.
    const auto [quantity, typedCode] = splitQuantityPrefix(text);
    const QString code = typedCode.trimmed();
    // Emptied before the first co_await, so that a scan arriving during the lookup starts in an
    // empty field. The text being handled is this coroutine's own copy.
    scanField()->setText(QString());
    focusScan();
    if (code.isEmpty())
        co_return;
    const ScaleLabelSettings scaleLabels =
        m_auth.company() ? ScaleScan::settingsOf(*m_auth.company()) : ScaleLabelSettings{};
    // Tested before the barcode lookup. Whatever is not NotScale ends in this branch: a label that
    // cannot be resolved shows its error and is not searched for as an ordinary code.
    if (ScaleBarcode::parse(code, scaleLabels).kind != ScaleBarcode::Kind::NotScale) {
        // A label of the shop's scale carries its own quantity.
        ScaleScan scale;
        try {
            scale = co_await ScaleScan::resolve(*m_productRepo, scaleLabels, code);
        } catch (const std::exception& e) {
            // The lookup may also fail after the screen has closed; the error is then dropped.
            if (self)
                error(errorText(e));
            co_return;
        }
        if (!self)
            co_return;
        // Uses addToCart() and not addAndWeigh(), because the label already gives the quantity. A
        // typed "3*" is not applied to it.
        if (!scale.product)
            error(scale.error);
        else if (!addToCart(*scale.product, scale.quantity))
            error(QStringLiteral("Stock insuficiente de \"") + scale.product->name + QStringLiteral("\" (disponible: ") +
                  Quantities::format(scale.product->stock) + QStringLiteral(")"));
        co_return;
    }
    std::optional<Product> byCode;
    try {
        byCode = co_await m_productRepo->byBarcode(code);
    } catch (const std::exception& e) {
        if (self)
            error(errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    if (byCode) {
        if (!addAndWeigh(*byCode, quantity))
            error(QStringLiteral("Stock insuficiente de \"") + byCode->name + QStringLiteral("\" (disponible: ") +
                  Quantities::format(byCode->stock) + QStringLiteral(")"));
        // Done whether or not the stock was enough: the scan field is empty by now, and the grid
        // returns to the whole catalogue to match.
        m_catalog->reload();
        co_return;
    }
    // A dropped answer ends the scan in silence, without claiming that nothing was found.
    const std::optional<QList<Product>> found = co_await loadProducts(code);
    if (!self || !found)
        co_return;
    // One match in a complete list is added without asking. With two or more nothing goes into the
    // cart, and the grid keeps them to be chosen from.
    if (found->size() == 1 && m_catalog->isComplete()) {
        if (!addAndWeigh(found->first(), quantity))
            error(QStringLiteral("Stock insuficiente"));
    } else if (found->isEmpty()) {
        error(QStringLiteral("No se encontró \"") + code + QStringLiteral("\""));
    }
    // The field is empty again: unless several matches wait to be chosen,
    // the grid goes back to the whole catalogue.
    if (found->size() < 2 && scanField()->text().isEmpty())
        m_catalog->reload();
}

void PosScreen::onTile(const Product& product)
{
    // A "3*" typed in the scan field applies to the tile chosen next.
    const auto [quantity, rest] = splitQuantityPrefix(scanField()->text());
    // "3*" alone gives 3 units of the tile. With "3*que" the rest is not empty, so one unit is
    // added and the text stays, as does a plain search, ready for another tile of the same
    // results.
    const bool prefixed = quantity != 1.0 && rest.trimmed().isEmpty();
    if (!addAndWeigh(product, prefixed ? quantity : 1.0))
        error(QStringLiteral("Stock insuficiente"));
    if (prefixed)
        scanField()->setText(QString());
    focusScan();
}

// The line is a copy from the moment of the click. It names the product and prefills the dialog;
// the change itself is made on the line looked up afterwards.
QCoro::Task<void> PosScreen::editQuantity(CartLine line)
{
    // m_dialogOpen is set before the wait and cleared straight after it, so a second request made
    // meanwhile returns here at once.
    if (m_dialogOpen)
        co_return;
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    // The dialog is a child of this screen and could be deleted during the wait, hence a QPointer
    // tested before each use.
    QPointer<QuantityDialog> dialog = new QuantityDialog(line.product.name, line.quantity, this);
    const int result = co_await openDialog(dialog.data());
    if (!self)
        co_return;
    // Cleared before the result is looked at, so no later path can leave the screen locked.
    m_dialogOpen = false;
    if (result == QDialog::Accepted && dialog) {
        if (const std::optional<double> quantity = dialog->quantity()) {
            m_cartPanel->markChanged(line.product.id);
            // Looked up again: if the product has left the cart meanwhile, nothing is set. The
            // message gives the stock of the current line, not of the copy.
            if (const auto current = m_cart.lineOf(line.product.id)) {
                if (!m_cart.setQuantity(*current, *quantity))
                    error(QStringLiteral("Stock insuficiente de \"") + line.product.name +
                          QStringLiteral("\" (disponible: ") + Quantities::format(current->product.stock) +
                          QStringLiteral(")"));
            }
        }
    }
    // Freed by the event loop and not on the spot, since the coroutine may have been resumed from
    // inside the dialog's own signal.
    if (dialog)
        dialog->deleteLater();
    focusScan();
}
QCoro::Task<void> PosScreen::askClearCart()
{
    if (m_dialogOpen || m_cart.isEmpty())
        co_return;
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    const int n = m_cart.count();
    // The guard above rules out 0, so 1 takes the singular text and 2 or more the counted one.
    const QString message = n == 1 ? QStringLiteral("¿Quitar el producto del carrito?")
                                   : QStringLiteral("¿Quitar los %1 productos del carrito?").arg(n);
    const bool yes =
        co_await confirmDialog(this, QStringLiteral("Vaciar carrito"), message, QStringLiteral("Vaciar"), true);
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (yes)
        m_cart.clear();
    focusScan();
}

QCoro::Task<void> PosScreen::openDiscount()
{
    if (m_dialogOpen || m_cart.isEmpty())
        co_return;
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    QPointer<DiscountDialog> dialog = new DiscountDialog(symbol(), m_cart.discount(), this);
    const int result = co_await openDialog(dialog.data());
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (result == QDialog::Accepted && dialog) {
        // As an amount or a percent, and never above what this user may give.
        // The limit holds over the lines' discounts and this one together.
        const Checkout::TypedDiscount typed =
            Checkout::readDiscount(dialog->text(), m_cart.grossCents(), m_auth.maxDiscountPercent(), symbol(),
                                   m_cart.listCents(), m_cart.lineDiscountCents());
        // A refused entry leaves the earlier discount in place; the text typed is not kept.
        if (typed.problem)
            error(*typed.problem);
        else
            m_cart.setDiscount(typed.amount);
    }
    if (dialog)
        dialog->deleteLater();
    focusScan();
}

QCoro::Task<void> PosScreen::editLineDiscount(CartLine line)
{
    if (m_dialogOpen)
        co_return;
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    QPointer<DiscountDialog> dialog = new DiscountDialog(symbol(), line, this);
    const int result = co_await openDialog(dialog.data());
    if (!self)
        co_return;
    m_dialogOpen = false;
    // The line as it is now (a scan may have changed it meanwhile).
    const std::optional<CartLine> current = m_cart.lineOf(line.product.id);
    if (result == QDialog::Accepted && dialog && current) {
        // The other discounts of the sale count against the seller's limit.
        const Cents others = m_cart.lineDiscountCents() - current->discountCents() + m_cart.discountCents();
        // The line's present discount is left out of the others because the typed one replaces it.
        // With 500 cents of line discounts, 200 of them on this line, and 300 on the whole sale:
        // 500 - 200 + 300 = 600.
        const Checkout::TypedDiscount typed = Checkout::readDiscount(
            dialog->text(), current->grossAmount(), m_auth.maxDiscountPercent(), symbol(), m_cart.listCents(), others);
        if (typed.problem) {
            error(*typed.problem);
        } else {
            m_cartPanel->markChanged(line.product.id);
            m_cart.setLineDiscount(line.product.id, typed.amount, typed.percent);
        }
    }
    if (dialog)
        dialog->deleteLater();
    focusScan();
}

QCoro::Task<void> PosScreen::openCustomerPicker()
{
    // The picker is built for one company, so there has to be one.
    if (m_dialogOpen || !m_auth.company())
        co_return;
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    QPointer<CustomerPicker> picker = new CustomerPicker(m_auth.database(), m_auth.company()->id, this);
    const int result = co_await openDialog(picker.data());
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (result == QDialog::Accepted && picker && picker->chosen()) {
        // Copied, because the picker is disposed of below.
        const Customer chosen = *picker->chosen();
        const bool may = m_auth.canSellWholesale();
        // The customer is set either way; the role decides only what is passed along about
        // wholesale, and the cashier is told when it stands in the way.
        m_cart.setCustomer(chosen, may);
        if (chosen.isWholesale && !may)
            error(QStringLiteral("Cliente mayorista, pero tu rol no puede vender al por mayor: se mantienen precios "
                                 "al público."));
    }
    if (picker)
        picker->deleteLater();
    focusScan();
}

QCoro::Task<void> PosScreen::openCheckout()
{
    if (m_dialogOpen || m_cart.isEmpty() || !m_auth.company())
        co_return;
    // With no right to sell yet, opening the till is offered first and the checkout goes on in the
    // same call if that succeeds.
    if (!m_cashBanner->maySell()) {
        QPointer<PosScreen> screen(this);
        co_await m_cashBanner->openTill();
        // Everything is tested afresh: m_dialogOpen is not set while the till is being opened, so
        // another dialog may have appeared or the cart may have been emptied.
        if (!screen || !m_cashBanner->maySell() || m_dialogOpen || m_cart.isEmpty()) {
            if (screen)
                focusScan();
            co_return;
        }
    }
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    const Company company = *m_auth.company();
    // The total is worked out once, from the company's tax settings, before the dialog opens.
    const double grand = m_cart.amounts(company.taxRate, company.pricesIncludeTax).total.toDouble();
    QPointer<CheckoutDialog> dialog = new CheckoutDialog(m_auth, m_cart, m_facturacion, grand, this);
    const int result = co_await openDialog(dialog.data());
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (!dialog) {
        focusScan();
        co_return;
    }
    // Taken by value before the dialog is let go, since completing the sale goes on without it.
    const Checkout::CheckoutState state = dialog->state();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        focusScan();
        co_return;
    }
    co_await completeSale(state);
}
