#include "ui/pos/catalog_panel.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/spanish_order.h"
#include "data/product_repo.h"
#include "services/checkout/quantity_prefix.h"
#include "state/auth_provider.h"
#include "ui/pos/product_grid.h"
#include "ui/theme/theme.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_header.h"
#include "ui/widgets/spinner.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

CatalogPanel::CatalogPanel(AuthProvider& auth, ProductRepo& products, bool autofocus, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_products(products)
{
    setObjectName(QStringLiteral("posCatalog"));
    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("posSearchDebounce"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this]() {
        auto task = [](QPointer<CatalogPanel> self, QString query) -> QCoro::Task<void> {
            if (self)
                co_await self->loadProducts(std::move(query));
        };
        fireAndForget(task(QPointer<CatalogPanel>(this), m_pendingQuery));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString branch = m_auth.branch() ? m_auth.branch()->name : QString();
    m_header = new ScreenHeader(QStringLiteral("Punto de venta"),
                                branch + QStringLiteral(" · Escanea un código o busca el producto"), {}, this);
    m_header->setObjectName(QStringLiteral("posHeader"));
    layout->addWidget(m_header);
    m_scan = new BarcodeSearchField(QStringLiteral("Escanear código o buscar producto..."), autofocus, this);
    m_scan->setObjectName(QStringLiteral("posScanField"));
    m_scan->setToolTip(QStringLiteral("Escanee o escriba y pulse Enter · Esc limpia · F2 cobrar · F4 descuento · "
                                      "F6 cliente"));
    m_scan->lineEdit()->installEventFilter(this);
    connect(m_scan, &BarcodeSearchField::changed, this, &CatalogPanel::onTyped);
    connect(m_scan, &BarcodeSearchField::submitted, this, &CatalogPanel::submitted);
    layout->addWidget(m_scan);

    m_categoryRow = new QScrollArea(this);
    m_categoryRow->setObjectName(QStringLiteral("posCategories"));
    m_categoryRow->setFrameShape(QFrame::NoFrame);
    m_categoryRow->setWidgetResizable(true);
    m_categoryRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_categoryRow->setFocusPolicy(Qt::NoFocus);
    Theme::setClass(m_categoryRow, QStringLiteral("bare"));
    m_categoryChips = new QWidget(m_categoryRow);
    Theme::setClass(m_categoryChips, QStringLiteral("bare"));
    auto* chips = new QHBoxLayout(m_categoryChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    chips->addStretch(1);
    m_categoryRow->setWidget(m_categoryChips);
    m_categoryGroup = new QButtonGroup(this);
    m_categoryGroup->setExclusive(true);
    connect(m_categoryGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* chip) {
        const QVariant id = chip->property("categoryId");
        chooseCategory(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    m_categoryRow->hide();
    layout->addWidget(m_categoryRow);

    m_catalogStack = new QStackedWidget(this);
    auto* loading = new QWidget(m_catalogStack);
    loading->setObjectName(QStringLiteral("posLoading"));
    auto* loadingLayout = new QVBoxLayout(loading);
    // The spinner of the other screens' loading pages: the style's busy bar
    // took 1.5 to 3.7 ms to draw each frame.
    loadingLayout->addWidget(new Spinner(32, Theme::seed, loading), 0, Qt::AlignCenter);
    // A timer, not a posted call: the window's other timers run first.
    m_firstTiles = new QTimer(this);
    m_firstTiles->setSingleShot(true);
    m_firstTiles->setInterval(0);
    connect(m_firstTiles, &QTimer::timeout, this, &CatalogPanel::updateCatalogView);
    m_catalogStack->addWidget(loading);
    m_catalogLoading = loading;
    loading->installEventFilter(this);

    m_gridModel = new ProductGridModel(m_products, this);
    connect(m_gridModel, &ProductPages::loadingChanged, this, &CatalogPanel::updateCatalogView);
    connect(m_gridModel, &ProductPages::pageShown, this, &CatalogPanel::updateCatalogView);
    connect(m_gridModel, &ProductPages::failed, this, &CatalogPanel::failed);
    connect(m_gridModel, &ProductPages::filterChanged, this, [this]() { m_grid->scrollToTop(); });
    m_tileDelegate = new ProductTileDelegate(this);
    m_tileDelegate->setCurrencySymbol(symbol());
    m_tileDelegate->setShowWholesale(m_auth.canViewWholesale());
    m_grid = new QListView(m_catalogStack);
    m_grid->setObjectName(QStringLiteral("posGrid"));
    // Tiles in rows, in the list mode's layout: the icon mode keeps an
    // item and a tree node for every row listed and lays them all out again
    // on each page fetched (a third of a second at a million rows).
    m_grid->setViewMode(QListView::ListMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setUniformItemSizes(true);
    m_grid->setWrapping(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setMouseTracking(true);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The scrollbar's room is always kept: the columns then depend on the
    // width alone, and a layout never toggles the bar and re-lays itself.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::setClass(m_grid, QStringLiteral("bare"));
    m_grid->setModel(m_gridModel);
    m_grid->setItemDelegate(m_tileDelegate);
    m_grid->viewport()->installEventFilter(this);
    // The tile under the pointer when the button goes down is the one sold.
    connect(m_grid, &QListView::pressed, this, [this](const QModelIndex& index) {
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            onTile(index);
    });
    m_catalogStack->addWidget(m_grid);

    auto* empty = new EmptyState(QStringLiteral("search_off"), QStringLiteral("Sin resultados"),
                                 QStringLiteral("Agrega productos en la sección Productos."), nullptr, m_catalogStack);
    empty->setObjectName(QStringLiteral("posEmpty"));
    empty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_catalogStack->addWidget(empty);
    layout->addWidget(m_catalogStack, 1);
    m_categoryRow->installEventFilter(this);

    connect(&m_auth, &AuthProvider::changed, this, [this]() {
        if (!m_auth.company())
            return;
        m_tileDelegate->setCurrencySymbol(symbol());
        m_tileDelegate->setShowWholesale(m_auth.canViewWholesale());
        m_grid->viewport()->update();
    });
}

CatalogPanel::~CatalogPanel()
{
    m_debounce->stop();
}

QString CatalogPanel::symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

bool CatalogPanel::isLoading() const
{
    return m_gridModel->isLoading();
}

bool CatalogPanel::isComplete() const
{
    return m_gridModel->isComplete();
}

QList<Product> CatalogPanel::products() const
{
    return m_gridModel->products();
}

void CatalogPanel::stopSearch()
{
    m_debounce->stop();
}

void CatalogPanel::setHeaderVisible(bool visible)
{
    if (!visible)
        m_header->hide();
    else if (m_header->testAttribute(Qt::WA_WState_ExplicitShowHide) && m_header->isHidden())
        // One never hidden is shown with its parent, laid out once at its
        // real size.
        m_header->show();
}

void CatalogPanel::focusScan()
{
    m_scan->focusField();
}

void CatalogPanel::onTyped(const QString& text)
{
    m_debounce->stop();
    // A "3*" typed before the code is not part of the search.
    m_pendingQuery = splitQuantityPrefix(text).second.trimmed();
    m_debounce->start();
}

void CatalogPanel::onTile(const QModelIndex& index)
{
    if (!index.isValid() || !(m_gridModel->flags(index) & Qt::ItemIsEnabled))
        return;
    const Product& p = m_gridModel->productAt(index.row());
    if (p.stockControl && p.stock <= 0)
        return;
    emit tileChosen(p);
}

QCoro::Task<std::optional<QList<Product>>> CatalogPanel::loadProducts(QString query)
{
    QPointer<CatalogPanel> self(this);
    ++m_requests;
    // The active products of the query, a page at a time; a reload asked for
    // while one runs replaces any that is still waiting (ProductPages).
    ProductFilter filter;
    filter.query = query;
    filter.categoryId = m_categoryId;
    filter.activeOnly = true;
    const bool shown = co_await m_gridModel->load(std::move(filter));
    if (!self || !shown)
        co_return std::nullopt;
    co_return m_gridModel->products();
}

void CatalogPanel::reload()
{
    fireAndForget([](QPointer<CatalogPanel> self) -> QCoro::Task<void> {
        if (self)
            co_await self->loadProducts(QString());
    }(QPointer<CatalogPanel>(this)));
    fireAndForget(loadCategories());
}

QCoro::Task<void> CatalogPanel::loadCategories()
{
    QPointer<CatalogPanel> self(this);
    QList<Category> categories;
    try {
        categories = co_await m_products.categories();
    } catch (const AppError&) {
        co_return; // the chips stay as they were; the grid still shows every product
    }
    if (self)
        showCategories(categories);
}

void CatalogPanel::showCategories(const QList<Category>& categories)
{
    QList<Category> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Category& a, const Category& b) { return SpanishOrder::less(a.name, b.name); });
    for (QAbstractButton* chip : m_categoryGroup->buttons()) {
        m_categoryGroup->removeButton(chip);
        delete chip;
    }
    auto* row = static_cast<QHBoxLayout*>(m_categoryChips->layout());
    auto addChip = [&](const QString& text, const std::optional<QString>& id) {
        auto* chip = new QPushButton(text, m_categoryChips);
        chip->setObjectName(id ? QStringLiteral("posCategory") : QStringLiteral("posCategory_all"));
        if (id)
            chip->setProperty("categoryId", *id);
        chip->setCheckable(true);
        chip->setChecked(id == m_categoryId);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setCursor(Qt::PointingHandCursor);
        Theme::setClass(chip, QStringLiteral("chip"));
        m_categoryGroup->addButton(chip);
        row->insertWidget(row->count() - 1, chip);
        return chip;
    };
    addChip(QStringLiteral("Todas"), std::nullopt);
    bool chosenExists = !m_categoryId;
    for (const Category& c : sorted) {
        addChip(c.name, c.id);
        chosenExists = chosenExists || c.id == m_categoryId;
    }
    m_categoryRow->setVisible(!sorted.isEmpty());
    fitCategoryRow();
    // A category deleted meanwhile (here or on another computer) gives
    // the whole catalogue back.
    if (!chosenExists)
        chooseCategory(std::nullopt);
}

void CatalogPanel::chooseCategory(const std::optional<QString>& categoryId)
{
    for (QAbstractButton* chip : m_categoryGroup->buttons()) {
        const QVariant id = chip->property("categoryId");
        chip->setChecked(id.isValid() ? categoryId == id.toString() : !categoryId);
    }
    if (categoryId == m_categoryId)
        return;
    m_categoryId = categoryId;
    m_debounce->stop();
    const QString query = splitQuantityPrefix(m_scan->text()).second.trimmed();
    fireAndForget([](QPointer<CatalogPanel> self, QString query) -> QCoro::Task<void> {
        if (self)
            co_await self->loadProducts(std::move(query));
    }(QPointer<CatalogPanel>(this), query));
    emit categoryChosen();
}

void CatalogPanel::fitCategoryRow()
{
    const int chips = m_categoryChips->sizeHint().height();
    const bool scrolls = m_categoryChips->sizeHint().width() > m_categoryRow->width();
    m_categoryRow->setFixedHeight(chips + (scrolls ? m_categoryRow->horizontalScrollBar()->sizeHint().height() : 0));
}

bool CatalogPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scan->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (!m_scan->text().isEmpty())
                m_scan->clear();
            return true;
        }
    }
    if (watched == m_categoryRow && event->type() == QEvent::Resize)
        fitCategoryRow();
    if (watched == m_catalogLoading && event->type() == QEvent::Paint && !m_openingPainted) {
        // The screen's first frame is on its way: the tiles come in the next.
        m_openingPainted = true;
        m_firstTiles->start();
    }
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        // At once, so the first paint after a resize (the screen's first
        // of all) has tiles of the new width. A resize that the new layout
        // causes itself (the scroll bar coming or going) waits for the next
        // turn, as a layout must not restart inside itself.
        if (m_layingOutGrid)
            QTimer::singleShot(0, this, &CatalogPanel::updateGridGeometry);
        else
            updateGridGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void CatalogPanel::updateGridGeometry()
{
    // A little room so the last column never wraps.
    const int width = m_grid->viewport()->width() - 12;
    const int tile = ProductTileDelegate::tileWidthFor(width);
    if (tile == m_tileDelegate->tileWidth() && m_grid->gridSize().isValid())
        return;
    const QScopedValueRollback<bool> layingOut(m_layingOutGrid, true);
    m_tileDelegate->setTileWidth(tile);
    m_grid->setGridSize(
        QSize(tile + ProductTileDelegate::gap, ProductTileDelegate::tileHeight + ProductTileDelegate::gap));
    m_grid->doItemsLayout();
}

void CatalogPanel::updateCatalogView()
{
    // The tiles shown stay while the next list is read (a reload after a
    // scan takes a few milliseconds): the progress indicator only stands in
    // for an empty grid.
    const int page = m_gridModel->isLoading() && m_gridModel->rowCount() == 0 ? 0
                     : m_gridModel->rowCount() > 0                             ? 1
                                                                               : 2;
    if (page == 2) {
        // An empty search says what found nothing; an empty catalogue where
        // products are added.
        const QString query = m_gridModel->filter().query.trimmed();
        if (auto* empty = m_catalogStack->findChild<EmptyState*>(QStringLiteral("posEmpty")))
            empty->setSubtitle(query.isEmpty()
                                   ? QStringLiteral("Agrega productos en la sección Productos.")
                                   : QStringLiteral("Sin resultados para \u201C%1\u201D").arg(query));
    }
    if (page == m_catalogStack->currentIndex())
        return;
    // The first page of tiles waits for the frame that shows the opened
    // screen: drawn together, the build, the first layout and every tile
    // held the window for one long stretch.
    if (!m_openingPainted && m_catalogLoading->isVisible())
        return;
    m_catalogStack->setCurrentIndex(page);
}
