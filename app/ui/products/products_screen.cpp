/*
 * Shows the product catalogue with its search, category filter and header actions, and opens the
 * dialogs that change it. Every change of search or filter, and most dialogs that saved something,
 * end in _load, which reads categories, suppliers and the first page again and then works out the
 * total. Slow work runs in coroutines that the screen may not outlive, so they hold a QPointer to
 * it and test it after waiting, before touching members. Loads may overlap; m_loads numbers them
 * and only the newest may write its results.
 */
#include "ui/products/products_screen.h"

#include "core/spanish_order.h"
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/supplier_repo.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/labels/bulk_labels_dialog.h"
#include "ui/products/category_manager.h"
#include "ui/products/product_dialog.h"
#include "ui/products/product_list.h"
#include "ui/products/stock_dialogs.h"
#include "ui/theme/theme.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_header.h"
#include "data/report_lists.h"
#include "ui/products/import_products_dialog.h"
#include "ui/products/receive_goods_dialog.h"
#include "ui/reports/export_button.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

ProductRepo repoFor(const AuthProvider& auth)
{
    // The ids are taken at the moment of the call, and a missing company or branch becomes an
    // empty id.
    return ProductRepo(auth.database(), auth.company() ? auth.company()->id : QString(), auth.branch() ? auth.branch()->id : QString());
}

QPushButton* headerButton(const QString& name, const QString& icon, const QString& text, bool primary, QWidget* parent)
{
    auto* b = new QPushButton(Theme::icon(icon, primary ? QColor(Qt::white) : Theme::seed, 18), text, parent);
    b->setObjectName(name);
    Theme::setClass(b, primary ? QStringLiteral("primary") : QStringLiteral("text"));
    return b;
}

} // namespace

ProductsScreen::ProductsScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_sync(sync), m_repo(repoFor(auth))
{
    setObjectName(QStringLiteral("productsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    // The header buttons are chosen once, from the rights held while the screen is built. A right
    // gained later adds no button, and actions such as _create check the right again when they
    // run.
    QList<QWidget*> actions;
    if (m_auth.canCreateProducts()) {
        auto* labels = headerButton(QStringLiteral("labelsButton"), QStringLiteral("label"), QStringLiteral("Etiquetas"),
                                    false, this);
        connect(labels, &QPushButton::clicked, this, [this]() { fireAndForget(_openBulkLabels()); });
        actions << labels;
    }
    if (m_auth.canCreateCategories()) {
        auto* categories = headerButton(QStringLiteral("categoriesButton"), QStringLiteral("category"),
                                        QStringLiteral("Categorías"), false, this);
        connect(categories, &QPushButton::clicked, this, [this]() { fireAndForget(_openCategories()); });
        actions << categories;
    }
    if (m_auth.user() && m_auth.user()->isAdmin()) {
        auto* import = headerButton(QStringLiteral("importProductsButton"), QStringLiteral("upload_file"),
                                    QStringLiteral("Importar productos"), false, this);
        connect(import, &QPushButton::clicked, this, [this]() { fireAndForget(_openImport()); });
        auto* receive = headerButton(QStringLiteral("receiveGoodsButton"), QStringLiteral("local_shipping"),
                                     QStringLiteral("Recibir mercadería"), false, this);
        connect(receive, &QPushButton::clicked, this, [this]() { fireAndForget(_openReceiveGoods()); });
        // The export button is given functions instead of values, so the table, the date and the
        // currency can be read when it needs them rather than when the screen is built.
        auto* exporter = new ExportButton([this]() { return _exportTable(); },
                                          [] { return std::pair{QStringLiteral("Productos"),
                                                                QDate::currentDate().toString(Qt::ISODate)}; },
                                          [this]() {
                                              return m_auth.company() ? m_auth.company()->currencySymbol
                                                                      : QStringLiteral("S/");
                                          },
                                          this);
        actions << import << receive << exporter;
    }
    if (m_auth.canCreateProducts()) {
        auto* create = headerButton(QStringLiteral("newProductButton"), QStringLiteral("add"),
                                    QStringLiteral("Nuevo producto"), true, this);
        connect(create, &QPushButton::clicked, this, [this]() { _create(); });
        actions << create;
    }
    m_header = new ScreenHeader(QStringLiteral("Productos"), QString(), actions, this);
    m_header->setObjectName(QStringLiteral("productsHeader"));
    column->addWidget(m_header);

    m_search = new BarcodeSearchField(QStringLiteral("Buscar por nombre, SKU o escanea un código de barras..."), false,
                                      this);
    m_search->setObjectName(QStringLiteral("productSearch"));
    column->addWidget(m_search);

    auto* filterRow = new QHBoxLayout;
    auto* filterCaption = new QLabel(QStringLiteral("Categoría"), this);
    Theme::setClass(filterCaption, QStringLiteral("muted"));
    m_categoryFilter = new QComboBox(this);
    m_categoryFilter->setObjectName(QStringLiteral("categoryFilter"));
    m_categoryFilter->setMinimumWidth(220);
    // At most 420 high when open.
    m_categoryFilter->setMaxVisibleItems(420 / 32);
    filterRow->addWidget(filterCaption);
    filterRow->addWidget(m_categoryFilter);
    filterRow->addStretch(1);
    column->addLayout(filterRow);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("productsBody"));
    auto* loadingPage = new QWidget(m_body);
    loadingPage->setObjectName(QStringLiteral("productsLoading"));
    auto* loadingLine = new QVBoxLayout(loadingPage);
    loadingLine->addWidget(new Spinner(32, Theme::seed, loadingPage), 0, Qt::AlignCenter);

    m_emptyPage = new QWidget(m_body);
    m_emptyPage->setObjectName(QStringLiteral("productsEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_emptyPage);
    auto* add = new QPushButton(Theme::icon(QStringLiteral("add"), Qt::white, 18), QStringLiteral("Agregar producto"));
    add->setObjectName(QStringLiteral("emptyAddButton"));
    Theme::setClass(add, QStringLiteral("primary"));
    connect(add, &QPushButton::clicked, this, [this]() { _create(); });
    // Both versions of the empty page are built here, and _showLists shows one of them according
    // to the right to create products. It finds them by object name, so the names set here must
    // match the ones it looks up.
    auto* emptyCreator = new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("Sin productos"),
                                        QStringLiteral("Agrega tu primer producto o ajusta la búsqueda."), add,
                                        m_emptyPage);
    emptyCreator->setObjectName(QStringLiteral("emptyForCreators"));
    auto* emptyOthers = new EmptyState(
        QStringLiteral("inventory_2"), QStringLiteral("Sin productos"),
        QStringLiteral("Ajusta la búsqueda o pide a un administrador que registre productos."), nullptr, m_emptyPage);
    emptyOthers->setObjectName(QStringLiteral("emptyForOthers"));
    emptyColumn->addWidget(emptyCreator);
    emptyColumn->addWidget(emptyOthers);

    m_model = new ProductListModel(m_repo, this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("productsList"));
    m_list->setModel(m_model);
    // A new filter gives a different list, so the old scroll position means nothing in it.
    connect(m_model, &ProductPages::filterChanged, m_list, [list = m_list]() { list->scrollToTop(); });
    auto* delegate = new ProductRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // This holds because the delegate gives the same size hint for every row; rows of differing
    // height would be laid out wrongly with it on.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::setClass(m_list, QStringLiteral("card"));
    m_list->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid %1; border-radius: 16px; }")
                              .arg(Theme::border.name()));
    connect(delegate, &ProductRowDelegate::rowClicked, this, &ProductsScreen::openRow);
    connect(delegate, &ProductRowDelegate::menuRequested, this,
            [this](int row, const QPoint& pos) { openRowMenu(row, pos); });

    // The order of these three calls fixes the page numbers _showLists uses: 0 for loading, 1 for
    // empty, 2 for the list.
    m_body->addWidget(loadingPage);
    m_body->addWidget(m_emptyPage);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // Typing reads the list 250 ms after the last key; a load whose text
    // changed before it landed is dropped (ProductPages and _loadTask).
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this]() { _load(); });
    // Starting a running timer restarts it, so each key pushes the load back and a quickly typed
    // word causes one load, not one per letter.
    connect(m_search, &BarcodeSearchField::changed, this, [this](const QString& text) {
        m_query = text;
        m_debounce->start();
    });
    connect(m_search, &BarcodeSearchField::submitted, this, [this](const QString& text) {
        // A submitted text is loaded at once; without the stop, the timer left over from typing
        // would load the same text a second time.
        m_debounce->stop();
        m_query = text;
        _load();
    });
    connect(m_categoryFilter, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Entry 0 is the one for all categories and carries no id, so it becomes an absent filter
        // rather than an empty id.
        m_categoryId = index > 0 ? std::optional<QString>(m_categoryFilter->itemData(index).toString()) : std::nullopt;
        _load();
    });

    _rebuildCategoryFilter();
    _showLists();
    _load();
}

QList<Product> ProductsScreen::products() const
{
    return m_model->products();
}

bool ProductsScreen::_isAdmin() const
{
    return m_auth.user() && m_auth.user()->isAdmin();
}

QString ProductsScreen::_currency() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

QString ProductsScreen::_companyId() const
{
    return m_auth.company() ? m_auth.company()->id : QString();
}

void ProductsScreen::_rebuildCategoryFilter()
{
    QList<Category> sorted = m_categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Category& a, const Category& b) { return SpanishOrder::less(a.name, b.name); });
    // Clearing and refilling the combo changes its current index. Unblocked, that would run the
    // handler from the constructor, lose the chosen category and start another load; as _loadTask
    // calls this method, loads would keep setting off new ones.
    const QSignalBlocker block(m_categoryFilter);
    m_categoryFilter->clear();
    m_categoryFilter->addItem(QStringLiteral("Todas las categorías"));
    for (const Category& c : sorted)
        m_categoryFilter->addItem(c.name, c.id);
    // A selection that no longer exists shows as all; it stays stored until
    // the user picks another.
    const int at = m_categoryId ? m_categoryFilter->findData(*m_categoryId) : 0;
    m_categoryFilter->setCurrentIndex(at < 0 ? 0 : at);
}

void ProductsScreen::_showLists()
{
    const QString branch = m_auth.branch() ? m_auth.branch()->name : QStringLiteral("la sucursal");
    const int count = m_listed;
    // While the exact figure is being counted, what is known for sure.
    const QString listed = m_listedAtLeast ? QStringLiteral("más de %1 productos").arg(_countText(count))
                         : count == 1      ? QStringLiteral("1 producto")
                                           : QStringLiteral("%1 productos").arg(count);
    m_header->setSubtitle(listed + QStringLiteral(" · Stock de ") + branch);
    const bool creator = m_auth.canCreateProducts();
    m_emptyPage->findChild<QWidget*>(QStringLiteral("emptyForCreators"))->setVisible(creator);
    m_emptyPage->findChild<QWidget*>(QStringLiteral("emptyForOthers"))->setVisible(!creator);
    // Loading is tested first, because before the first page arrives a row count of 0 does not yet
    // mean that there are no products.
    m_body->setCurrentIndex(m_loading ? 0 : m_model->rowCount() == 0 ? 1 : 2);
}

void ProductsScreen::_load()
{
    fireAndForget(_loadTask());
}

// Loads in three stages: categories and suppliers, then the first page, then the total if there
// are more pages. The list is shown after the second stage, so a slow count does not hold it back.
// After each wait the load checks that the screen still exists and that no newer load has begun.
QCoro::Task<void> ProductsScreen::_loadTask()
{
    QPointer<ProductsScreen> self(this);
    // The number taken here is this load's ticket; as soon as another load raises m_loads, the
    // comparisons below fail and this one stops.
    const int load = ++m_loads;
    m_debounce->stop();
    // The repo, filter, admin flag and company id are copied before the first wait. The later
    // steps then all work with the same query, even if the user types on, and the running reads do
    // not depend on the screen's own members.
    const ProductRepo repo = m_repo;
    ProductFilter filter;
    filter.query = m_query;
    filter.categoryId = m_categoryId;
    const bool admin = _isAdmin();
    const QString companyId = _companyId();

    QList<Category> categories = co_await repo.categories();
    QList<Supplier> suppliers;
    // Suppliers are read for admins only, in line with ProductForm::build, which writes the
    // supplier only for them. For others the list stays empty.
    if (admin) {
        const SupplierRepo supplierRepo(m_auth.database(), companyId);
        suppliers = co_await supplierRepo.search(QString());
    }
    // The pointer is tested before m_loads because reading m_loads already needs a living screen.
    if (!self || load != m_loads)
        co_return; // a newer load is on its way
    m_categories = std::move(categories);
    m_suppliers = std::move(suppliers);
    // The category names and the wholesale right are set before the page is read, so its rows have
    // their full texts from the start.
    m_model->setContext(m_categories, _currency(), m_auth.canViewWholesale());
    // The first page of the list; a newer load replaces this one.
    const bool shown = co_await m_model->load(filter);
    if (!self || !shown || load != m_loads)
        co_return;
    // No method here sets this back to true, so the spinner belongs to the first load and later
    // ones do not bring it back.
    m_loading = false;
    m_listed = int(m_model->rowCount());
    // If the model holds every match its row count is the total; otherwise it is only a lower
    // bound and the subtitle says "más de".
    m_listedAtLeast = !m_model->isComplete();
    _rebuildCategoryFilter();
    _showLists();
    // The shell's sync badge counts the changes just made.
    fireAndForget(m_sync.refreshPending(companyId));
    emit loaded();
    // With more pages than the one shown, the subtitle's number comes from
    // counts of its own: a quick one up to a bound, then, above it, the exact
    // one on the counts lane (a newer load stops it).
    if (m_model->isComplete())
        co_return;
    const int upTo = co_await repo.countUpTo(filter, quickCountLimit);
    if (!self || load != m_loads)
        co_return;
    // An answer above the limit only means that there are more. With a limit of 1000, 1001 would
    // be shown as "más de 1.000 productos" and lead on to the exact count, while 1000 would be
    // shown as the final total and end here.
    m_listed = std::min(upTo, quickCountLimit);
    m_listedAtLeast = upTo > quickCountLimit;
    _showLists();
    if (!m_listedAtLeast)
        co_return;
    const std::optional<int> exact = co_await repo.latestCount(filter);
    // Without an exact figure the subtitle keeps its lower bound.
    if (!self || load != m_loads || !exact)
        co_return;
    m_listed = *exact;
    m_listedAtLeast = false;
    _showLists();
}

QString ProductsScreen::_countText(int count)
{
    // Thousands with a point, as the figure is written in Spanish.
    QString digits = QString::number(count);
    // Works from the right so that positions still to come do not shift: 1234567 gets a point at
    // 4, then at 1, giving 1.234.567. For 999 the start is 0 and nothing is inserted.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits;
}

void ProductsScreen::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const Product product = m_model->productAt(row);
    // An empty id marks a row whose page is not in memory, so there is no product to act on yet.
    if (product.id.isEmpty())
        return;
    // Users who may not edit get the movements instead, which need no right.
    runAction(m_auth.canManageProducts() ? QStringLiteral("edit") : QStringLiteral("kardex"), product);
}

// Opens the menu without waiting for a choice and returns it, or nullptr when the row is out of
// range or its product is not in memory.
QMenu* ProductsScreen::openRowMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const Product product = m_model->productAt(row);
    if (product.id.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("productRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The value stored with each entry is the word runAction compares against, so a new entry
    // needs a matching branch there.
    const auto add = [menu](const QString& icon, const QString& text, const QString& value, const QColor& colour) {
        QAction* action = menu->addAction(Theme::icon(icon, colour, 18), text);
        action->setData(value);
    };
    if (m_auth.canManageProducts())
        add(QStringLiteral("edit"), QStringLiteral("Editar"), QStringLiteral("edit"), Theme::text);
    if (m_auth.canAdjustStock())
        add(QStringLiteral("tune"), QStringLiteral("Ajustar stock"), QStringLiteral("stock"), Theme::text);
    add(QStringLiteral("history"), QStringLiteral("Movimientos"), QStringLiteral("kardex"), Theme::text);
    if (_isAdmin())
        add(QStringLiteral("store"), QStringLiteral("Stock por sucursal"), QStringLiteral("branches"), Theme::text);
    if (m_auth.canManageProducts())
        add(QStringLiteral("delete"), QStringLiteral("Eliminar"), QStringLiteral("delete"), Theme::error);
    // The product is captured by value. The choice then applies to the product the menu was opened
    // for, even if a load has since put another one in that row.
    connect(menu, &QMenu::triggered, this,
            [this, product](QAction* action) { runAction(action->data().toString(), product); });
    menu->popup(globalPos);
    return menu;
}

// Single entry point for row clicks and menu choices. Rights are checked here as well as in the
// menu, since they can change while it is open and openRow does not pass through it. A value that
// matches no branch does nothing.
void ProductsScreen::runAction(const QString& value, const Product& product)
{
    if (value == QStringLiteral("edit")) {
        if (!m_auth.canManageProducts()) {
            showSnack(this, QStringLiteral("Tu rol no tiene permiso para editar productos"), true);
            return;
        }
        fireAndForget(_openProductDialog(product));
    } else if (value == QStringLiteral("stock")) {
        if (!m_auth.canAdjustStock()) {
            showSnack(this, QStringLiteral("Tu rol no tiene permiso para ajustar el stock"), true);
            return;
        }
        fireAndForget(_adjustStock(product));
    } else if (value == QStringLiteral("kardex")) {
        fireAndForget(_openMovements(product));
    } else if (value == QStringLiteral("branches")) {
        if (_isAdmin())
            fireAndForget(_openBranches(product));
    } else if (value == QStringLiteral("delete")) {
        if (!m_auth.canManageProducts()) {
            showSnack(this, QStringLiteral("Tu rol no tiene permiso para eliminar productos"), true);
            return;
        }
        fireAndForget(_delete(product));
    }
}

void ProductsScreen::_create()
{
    if (!m_auth.canCreateProducts()) {
        showSnack(this, QStringLiteral("Tu rol no tiene permiso para crear productos"), true);
        return;
    }
    // No product means a new one, and the dialog's isNew goes by that.
    fireAndForget(_openProductDialog(std::nullopt));
}

// The product is taken by value because a coroutine goes on after its caller has returned; a
// reference could then point to something already destroyed. The other dialog methods do the same.
QCoro::Task<void> ProductsScreen::_openProductDialog(std::optional<Product> product)
{
    QPointer<ProductsScreen> self(this);
    ProductForm::Rights rights;
    rights.isAdmin = _isAdmin();
    rights.mayViewCost = m_auth.canViewCost();
    rights.mayViewWholesale = m_auth.canViewWholesale();
    rights.mayAdjustStock = m_auth.canAdjustStock();
    // The dialog gets its own copies of the lists, so a load that replaces them meanwhile does not
    // disturb it.
    ProductDialogSetup setup{m_repo, _companyId(), m_categories, m_suppliers, std::move(product), _currency(), rights};
    const bool saved = co_await showProductDialog(this, std::move(setup));
    if (self && saved)
        _load();
}

QCoro::Task<void> ProductsScreen::_openMovements(Product product)
{
    QPointer<ProductsScreen> self(this);
    const ProductRepo repo = m_repo;
    const QList<InventoryMovement> movements = co_await repo.movementsOf(product.id);
    // The dialog is created only after the read, with the screen's window as parent, so the screen
    // must still be there to ask for it.
    if (!self)
        co_return;
    auto* dialog = new MovementsDialog(product.name, movements, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await openDialog(dialog);
}

QCoro::Task<void> ProductsScreen::_openBranches(Product product)
{
    QPointer<ProductsScreen> self(this);
    const ProductRepo repo = m_repo;
    const QList<BranchStock> stocks = co_await repo.stockByBranch(product.id);
    if (!self)
        co_return;
    // The repo's branch id goes along with the stocks of all the branches that were read.
    auto* dialog = new BranchStockDialog(product, stocks, repo.branchId(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await openDialog(dialog);
}

QCoro::Task<void> ProductsScreen::_adjustStock(Product product)
{
    QPointer<ProductsScreen> self(this);
    auto* dialog = new AdjustStockDialog(product, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is read before the dialog goes away.
    auto change = std::make_shared<std::optional<double>>();
    auto note = std::make_shared<QString>();
    connect(dialog, &QDialog::accepted, dialog, [dialog, change, note]() {
        *change = dialog->change();
        *note = dialog->note();
    });
    const int result = co_await openDialog(dialog);
    // The last test asks whether a change was given at all, not whether it is zero: an optional
    // holding 0.0 passes. This must come before the double dereference below, which needs a value.
    if (!self || result != QDialog::Accepted || !*change)
        co_return;
    const ProductRepo repo = m_repo;
    co_await repo.adjustStock(product, *note, **change);
    if (!self)
        co_return;
    showSnack(this, QStringLiteral("Stock actualizado"));
    _load();
}

QCoro::Task<void> ProductsScreen::_delete(Product product)
{
    QPointer<ProductsScreen> self(this);
    const bool confirmed = co_await confirmDialog(this, QStringLiteral("Eliminar producto"),
                                                  QStringLiteral("¿Eliminar \"%1\" del catálogo?").arg(product.name),
                                                  QStringLiteral("Eliminar"), true);
    if (!self || !confirmed)
        co_return;
    const ProductRepo repo = m_repo;
    // Once confirmed, the removal works on local copies. The screen is needed again only for the
    // reload.
    co_await repo.remove(product);
    if (self)
        _load();
}

QCoro::Task<void> ProductsScreen::_openCategories()
{
    if (!m_auth.canCreateCategories()) {
        showSnack(this, QStringLiteral("Tu rol no tiene permiso para gestionar categorías"), true);
        co_return;
    }
    QPointer<ProductsScreen> self(this);
    const ProductRepo repo = m_repo;
    const QList<Category> categories = m_categories;
    // The counts are read before the manager is built because its constructor takes them.
    const QHash<QString, int> counts = co_await CategoryManager::loadCounts(repo, categories);
    if (!self)
        co_return;
    auto* manager = new CategoryManager(repo, categories, counts, window());
    manager->setAttribute(Qt::WA_DeleteOnClose);
    // The filter follows changes while the manager is still open; the products themselves are read
    // again after it closes.
    connect(manager, &CategoryManager::categoriesChanged, this, [this](const QList<Category>& list) {
        m_categories = list;
        _rebuildCategoryFilter();
    });
    connect(manager, &CategoryManager::categoryDeleted, this, [this](const QString& id) {
        // Rebuilding alone would show all categories but keep the deleted id stored, and the next
        // load would still filter by it. The rebuild sends no signal, so the reset takes effect
        // with the load after closing.
        if (m_categoryId == id) {
            m_categoryId.reset();
            _rebuildCategoryFilter();
        }
    });
    // The result is ignored: categories may have been changed however the manager was closed, so a
    // reload always follows.
    co_await openDialog(manager);
    if (self)
        _load();
}

QCoro::Task<void> ProductsScreen::_openImport()
{
    QPointer<ProductsScreen> self(this);
    // The ids are read through these pointers below, so without a company or branch the button
    // does nothing.
    if (!m_auth.company() || !m_auth.branch())
        co_return;
    auto* dialog = new ImportProductsDialog(m_auth.database(), m_auth.company()->id, m_auth.branch()->id, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await openDialog(dialog);
    if (self && result == QDialog::Accepted)
        _load();
}

QCoro::Task<void> ProductsScreen::_openReceiveGoods()
{
    QPointer<ProductsScreen> self(this);
    // The user is dereferenced as well when the dialog is built, so it is tested along with the
    // company and branch.
    if (!m_auth.company() || !m_auth.branch() || !m_auth.user())
        co_return;
    auto* dialog = new ReceiveGoodsDialog(m_auth.database(), m_auth.company()->id, m_auth.branch()->id, *m_auth.user(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await openDialog(dialog);
    if (self && result == QDialog::Accepted)
        _load();
}

QCoro::Task<ReportTable> ProductsScreen::_exportTable() const
{
    // Only the company and branch are passed on, so the search text and category chosen on the
    // screen do not narrow the export.
    const ReportLists lists(m_auth.database(), m_auth.company() ? m_auth.company()->id : QString(),
                            m_auth.branch() ? m_auth.branch()->id : QString());
    // Waiting here instead of handing the inner task straight back keeps lists alive in this
    // coroutine until the read is done.
    co_return co_await lists.products();
}

QCoro::Task<void> ProductsScreen::_openBulkLabels()
{
    if (!m_auth.canCreateProducts())
        co_return;
    // Nothing is loaded again afterwards, unlike after the dialogs that change products.
    co_await showBulkLabelsDialog(this, m_categories, m_repo, _currency());
}
