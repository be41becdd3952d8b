#include "ui/pos/pos_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/money.h"
#include "core/quantities.h"
#include "core/tax_type.h"
#include "data/customer_repo.h"
#include "data/product_repo.h"
#include "data/sale_repo.h"
#include "services/invoicing/facturacion_service.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/sync_provider.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/pos/cart_lines.h"
#include "ui/pos/customer_picker.h"
#include "ui/pos/discount_dialog.h"
#include "ui/pos/product_grid.h"
#include "ui/pos/quantity_dialog.h"
#include "ui/pos/scan_key_router.h"
#include "ui/theme/theme.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/screen_header.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kCartWidth = 380;

QLabel* smallGrey(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(Theme::mutedText.name()));
    return l;
}

QLabel* valueLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(Theme::mutedText.name()));
    return l;
}

// The "Carrito" tab icon with the number of lines in a red badge.
QIcon cartTabIcon(int count)
{
    QIcon base = Theme::icon(QStringLiteral("shopping_cart"), Theme::text, 20);
    if (count <= 0)
        return base;
    QPixmap pm(32, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 2, base.pixmap(20, 20));
    const QRectF badge(14, 0, 18, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD3, 0x2F, 0x2F));
    p.drawRoundedRect(badge, 7, 7);
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QString::number(count));
    p.end();
    return QIcon(pm);
}

} // namespace

PosScreen::PosScreen(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_cart(cart), m_sync(sync)
{
    setObjectName(QStringLiteral("posScreen"));
    const QString companyId = m_auth.company() ? m_auth.company()->id : QString();
    const QString branchId = m_auth.branch() ? m_auth.branch()->id : QString();
    m_productRepo = std::make_unique<ProductRepo>(companyId, branchId);
    m_customerRepo = std::make_unique<CustomerRepo>(companyId);
    m_saleRepo = std::make_unique<SaleRepo>(companyId);

    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("posSearchDebounce"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this]() {
        auto task = [](QPointer<PosScreen> self, QString query) -> QCoro::Task<void> {
            if (self)
                co_await self->loadProducts(std::move(query));
        };
        fireAndForget(task(QPointer<PosScreen>(this), m_pendingQuery));
    });

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_wide = new QWidget(this);
    m_wideLayout = new QHBoxLayout(m_wide);
    m_wideLayout->setContentsMargins(20, 20, 20, 20);
    m_wideLayout->setSpacing(20);
    m_root->addWidget(m_wide);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("posTabs"));
    m_tabs->setDocumentMode(true);
    m_root->addWidget(m_tabs);

    m_catalog = buildCatalog();
    m_cartPanel = buildCart();

    auto addShortcut = [this](QKeySequence key, auto slot) {
        auto* s = new QShortcut(key, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    addShortcut(QKeySequence(Qt::Key_F2), [this]() {
        if (!m_cart.isEmpty())
            fireAndForget(openCheckout());
    });
    addShortcut(QKeySequence(Qt::Key_F4), [this]() {
        if (!m_cart.isEmpty())
            fireAndForget(openDiscount());
    });
    addShortcut(QKeySequence(Qt::Key_F6), [this]() { fireAndForget(openCustomerPicker()); });

    connect(&m_cart, &CartProvider::changed, this, &PosScreen::updateCart);
    connect(&m_auth, &AuthProvider::changed, this, [this]() {
        if (!m_auth.company())
            return;
        m_tileDelegate->setCurrencySymbol(symbol());
        m_tileDelegate->setShowWholesale(m_auth.canViewWholesale());
        m_lineDelegate->setCurrencySymbol(symbol());
        m_grid->viewport()->update();
        updateCart();
    });

    // What a scanner types goes to the scan field wherever the focus is.
    m_scanRouter = new ScanKeyRouter(this, m_scan, this);
    m_scanRouter->leaveAlone(m_lines);

    m_narrow = isMobileWidth(this);
    applyWidth();
    updateCart();

    // Start: the whole catalogue, and the invoicing queue in the background.
    // The catalogue's page follows, so that it shows the loading page it
    // opens on (and not the empty notice for a moment).
    fireAndForget([](QPointer<PosScreen> self) -> QCoro::Task<void> {
        if (self)
            co_await self->loadProducts(QString());
    }(QPointer<PosScreen>(this)));
    updateCatalogView();
    if (const auto company = m_auth.company()) {
        fireAndForget([](Company c) -> QCoro::Task<void> {
            co_await FacturacionService::procesarCola(std::move(c));
        }(*company));
    }
}

PosScreen::~PosScreen()
{
    m_debounce->stop();
}

QString PosScreen::symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

const QList<Product>& PosScreen::products() const
{
    return m_gridModel->products();
}

bool PosScreen::isLoading() const
{
    return m_gridModel->isLoading();
}

QWidget* PosScreen::buildCatalog()
{
    // Made in the wide row, where it usually stays: moving a built panel to
    // another parent resolves its style sheet again, widget by widget.
    auto* panel = new QWidget(m_wide);
    panel->setObjectName(QStringLiteral("posCatalog"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString branch = m_auth.branch() ? m_auth.branch()->name : QString();
    m_header = new ScreenHeader(QStringLiteral("Punto de venta"),
                                branch + QStringLiteral(" · Escanea un código o busca el producto"), {}, panel);
    m_header->setObjectName(QStringLiteral("posHeader"));
    layout->addWidget(m_header);
    m_scan = new BarcodeSearchField(QStringLiteral("Escanear código o buscar producto..."), !isMobileWidth(this), panel);
    m_scan->setObjectName(QStringLiteral("posScanField"));
    m_scan->setToolTip(QStringLiteral("Escanee o escriba y pulse Enter · Esc limpia · F2 cobrar · F4 descuento · "
                                      "F6 cliente"));
    m_scan->lineEdit()->installEventFilter(this);
    connect(m_scan, &BarcodeSearchField::changed, this, &PosScreen::onTyped);
    connect(m_scan, &BarcodeSearchField::submitted, this,
            [this](const QString& text) { fireAndForget(submitScan(text)); });
    layout->addWidget(m_scan);

    m_catalogStack = new QStackedWidget(panel);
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
    connect(m_firstTiles, &QTimer::timeout, this, &PosScreen::updateCatalogView);
    m_catalogStack->addWidget(loading);
    m_catalogLoading = loading;
    loading->installEventFilter(this);

    m_gridModel = new ProductGridModel(*m_productRepo, this);
    connect(m_gridModel, &ProductPages::loadingChanged, this, &PosScreen::updateCatalogView);
    connect(m_gridModel, &ProductPages::pageShown, this, &PosScreen::updateCatalogView);
    connect(m_gridModel, &ProductPages::failed, this, &PosScreen::error);
    connect(m_gridModel, &ProductPages::filterChanged, this, [this]() { m_grid->scrollToTop(); });
    m_tileDelegate = new ProductTileDelegate(this);
    m_tileDelegate->setCurrencySymbol(symbol());
    m_tileDelegate->setShowWholesale(m_auth.canViewWholesale());
    m_grid = new QListView(m_catalogStack);
    m_grid->setObjectName(QStringLiteral("posGrid"));
    m_grid->setViewMode(QListView::IconMode);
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
    m_grid->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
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
    return panel;
}

QFrame* PosScreen::buildCart()
{
    auto* card = new QFrame(m_wide); // in the wide row, as the catalogue
    card->setObjectName(QStringLiteral("posCartPanel"));
    Theme::setClass(card, QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);

    // Title row.
    auto* titleRow = new QHBoxLayout();
    auto* cartIcon = new QLabel(card);
    cartIcon->setPixmap(Theme::icon(QStringLiteral("shopping_cart"), Theme::seed, 22).pixmap(22, 22));
    titleRow->addWidget(cartIcon);
    m_cartTitle = new QLabel(card);
    m_cartTitle->setObjectName(QStringLiteral("posCartTitle"));
    m_cartTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    titleRow->addWidget(m_cartTitle, 1);
    m_clearCart = new QPushButton(Theme::icon(QStringLiteral("cleaning_services"), Theme::seed, 18),
                                  QStringLiteral("Vaciar"), card);
    m_clearCart->setObjectName(QStringLiteral("posClearCart"));
    Theme::setClass(m_clearCart, QStringLiteral("text"));
    m_clearCart->setFocusPolicy(Qt::NoFocus);
    connect(m_clearCart, &QPushButton::clicked, this, [this]() { fireAndForget(askClearCart()); });
    titleRow->addWidget(m_clearCart);
    auto* titleHolder = new QWidget(card);
    titleHolder->setLayout(titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleHolder->setFixedHeight(40); // the same with or without "Vaciar"
    layout->addWidget(titleHolder);

    // Price mode.
    m_priceMode = new QWidget(card);
    m_priceMode->setObjectName(QStringLiteral("posPriceMode"));
    auto* modeLayout = new QHBoxLayout(m_priceMode);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    const QString segment = QStringLiteral(
        "QPushButton { border: 1px solid %1; padding: 7px 10px; color: %2; background: white; border-radius: 0px; }"
        "QPushButton:checked { background: #EEF2FF; color: %3; font-weight: 600; }");
    m_modePublic = new QPushButton(Theme::icon(QStringLiteral("person"), Theme::seed, 18), QStringLiteral("Público"),
                                   m_priceMode);
    m_modePublic->setObjectName(QStringLiteral("posModePublic"));
    m_modeWholesale = new QPushButton(Theme::icon(QStringLiteral("store"), Theme::seed, 18),
                                      QStringLiteral("Mayorista"), m_priceMode);
    m_modeWholesale->setObjectName(QStringLiteral("posModeWholesale"));
    auto* group = new QButtonGroup(m_priceMode);
    for (QPushButton* b : {m_modePublic, m_modeWholesale}) {
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(segment.arg(Theme::border.name(), Theme::text.name(), Theme::seed.name()) +
                         (b == m_modePublic ? QStringLiteral("QPushButton { border-top-left-radius: 12px; "
                                                             "border-bottom-left-radius: 12px; }")
                                            : QStringLiteral("QPushButton { border-top-right-radius: 12px; "
                                                             "border-bottom-right-radius: 12px; }")));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b);
        modeLayout->addWidget(b);
    }
    connect(m_modePublic, &QPushButton::clicked, this, [this]() {
        m_cart.setWholesale(false);
        focusScan();
    });
    connect(m_modeWholesale, &QPushButton::clicked, this, [this]() {
        m_cart.setWholesale(true);
        focusScan();
    });
    layout->addWidget(m_priceMode);

    // Customer row.
    m_customerRow = new QPushButton(card);
    m_customerRow->setObjectName(QStringLiteral("posCustomerRow"));
    m_customerRow->setToolTip(QStringLiteral("Elegir cliente (F6)"));
    m_customerRow->setFocusPolicy(Qt::NoFocus);
    m_customerRow->setCursor(Qt::PointingHandCursor);
    m_customerRow->setStyleSheet(QStringLiteral("QPushButton#posCustomerRow { text-align: left; padding: 6px 8px; "
                                                "background: %1; border: none; border-radius: 12px; }")
                                     .arg(Theme::page.name()));
    m_customerRow->setMinimumHeight(42);
    auto* customerLayout = new QHBoxLayout(m_customerRow);
    customerLayout->setContentsMargins(10, 4, 6, 4);
    auto* personIcon = new QLabel(m_customerRow);
    personIcon->setPixmap(Theme::icon(QStringLiteral("person"), Theme::mutedText, 20).pixmap(20, 20));
    personIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    customerLayout->addWidget(personIcon);
    m_customerName = new ElidedLabel(m_customerRow);
    m_customerName->setObjectName(QStringLiteral("posCustomerName"));
    m_customerName->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_customerName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    customerLayout->addWidget(m_customerName, 1);
    m_removeCustomer = new QToolButton(m_customerRow);
    m_removeCustomer->setObjectName(QStringLiteral("posRemoveCustomer"));
    m_removeCustomer->setToolTip(QStringLiteral("Quitar cliente"));
    m_removeCustomer->setIcon(Theme::icon(QStringLiteral("close"), Theme::mutedText, 18));
    m_removeCustomer->setAutoRaise(true);
    m_removeCustomer->setFocusPolicy(Qt::NoFocus);
    connect(m_removeCustomer, &QToolButton::clicked, this, [this]() {
        m_cart.setCustomer(std::nullopt);
        focusScan();
    });
    customerLayout->addWidget(m_removeCustomer);
    m_customerChevron = new QLabel(m_customerRow);
    m_customerChevron->setPixmap(Theme::icon(QStringLiteral("chevron_right"), Theme::mutedText, 20).pixmap(20, 20));
    m_customerChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    customerLayout->addWidget(m_customerChevron);
    connect(m_customerRow, &QPushButton::clicked, this, [this]() { fireAndForget(openCustomerPicker()); });
    layout->addWidget(m_customerRow);

    // Lines.
    m_linesStack = new QStackedWidget(card);
    m_linesModel = new CartLinesModel(this);
    m_lineDelegate = new CartLineDelegate(this);
    m_lineDelegate->setCurrencySymbol(symbol());
    m_lines = new QListView(m_linesStack);
    m_lines->setObjectName(QStringLiteral("posCartLines"));
    m_lines->setModel(m_linesModel);
    m_lines->setItemDelegate(m_lineDelegate);
    m_lines->setUniformItemSizes(true);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lines->setToolTip(QStringLiteral("+ / - cambian la cantidad de la línea elegida, Supr la quita; "
                                       "doble clic en la línea para escribir la cantidad"));
    // The scan field keeps the keyboard: a click chooses a line without
    // taking the focus, and +, - and Supr typed in the empty scan field act
    // on the chosen line.
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines->setResizeMode(QListView::Adjust);
    m_lines->installEventFilter(this);
    connect(m_lines, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            fireAndForget(editQuantity(index.row()));
    });
    connect(m_lineDelegate, &CartLineDelegate::quantityClicked, this,
            [this](int row) { fireAndForget(editQuantity(row)); }, Qt::QueuedConnection);
    // Queued: the click is handled by the view before the row can go away.
    connect(m_lineDelegate, &CartLineDelegate::minusClicked, this, [this](int row) { changeQuantity(row, -1); },
            Qt::QueuedConnection);
    connect(m_lineDelegate, &CartLineDelegate::plusClicked, this, [this](int row) { changeQuantity(row, +1); },
            Qt::QueuedConnection);
    m_cartEmpty = new EmptyState(QStringLiteral("qr_code_scanner"), QStringLiteral("Carrito vacío"),
                                 QStringLiteral("Escanea un producto para comenzar"), nullptr, m_linesStack);
    m_cartEmpty->setObjectName(QStringLiteral("posCartEmpty"));
    // Short windows shrink the empty notice, never the totals and buttons.
    m_cartEmpty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_linesStack->setMinimumHeight(CartLineDelegate::rowHeight);
    // The empty notice first: a screen opens on an empty cart, and a page
    // switched to before the screen is shown is laid out for nothing.
    m_linesStack->addWidget(m_cartEmpty);
    m_linesStack->addWidget(m_lines);
    layout->addWidget(m_linesStack, 1);

    auto* divider = new QFrame(card);
    Theme::setClass(divider, QStringLiteral("divider"));
    layout->addWidget(divider);

    // Totals.
    auto* totals = new QVBoxLayout();
    totals->setSpacing(4);
    auto addRow = [&](const QString& label, QLabel*& value, const QString& name, QLabel** labelOut) -> QWidget* {
        auto* row = new QWidget(card);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* l = smallGrey(label, row);
        h->addWidget(l, 1);
        value = valueLabel(name, row);
        h->addWidget(value);
        if (labelOut)
            *labelOut = l;
        totals->addWidget(row);
        return row;
    };
    addRow(QStringLiteral("Op. gravada"), m_base, QStringLiteral("posBase"), nullptr);
    m_exoneradaRow = addRow(QStringLiteral("Op. exonerada"), m_exonerada, QStringLiteral("posExonerada"), nullptr);
    m_inafectaRow = addRow(QStringLiteral("Op. inafecta"), m_inafecta, QStringLiteral("posInafecta"), nullptr);
    m_discountRow = addRow(QStringLiteral("Descuento"), m_discount, QStringLiteral("posDiscount"), nullptr);
    m_discountRow->setObjectName(QStringLiteral("posDiscountRow"));
    addRow(QString(), m_tax, QStringLiteral("posTax"), &m_taxLabel);
    m_taxLabel->setObjectName(QStringLiteral("posTaxLabel"));
    auto* totalRow = new QHBoxLayout();
    auto* totalLabel = new QLabel(QStringLiteral("TOTAL"), card);
    totalLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    totalRow->addWidget(totalLabel, 1);
    m_total = new QLabel(card);
    m_total->setObjectName(QStringLiteral("posTotal"));
    m_total->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 800; color: %1;").arg(Theme::seed.name()));
    totalRow->addWidget(m_total);
    totals->addLayout(totalRow);
    layout->addLayout(totals);

    // Buttons.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    m_discountButton = new QPushButton(Theme::icon(QStringLiteral("local_offer"), Theme::seed, 18), QString(), card);
    m_discountButton->setObjectName(QStringLiteral("posDiscountButton"));
    m_discountButton->setToolTip(QStringLiteral("Descuento (F4)"));
    m_discountButton->setFocusPolicy(Qt::NoFocus);
    connect(m_discountButton, &QPushButton::clicked, this, [this]() { fireAndForget(openDiscount()); });
    buttons->addWidget(m_discountButton);
    m_checkoutButton = new QPushButton(Theme::icon(QStringLiteral("payments"), Qt::white, 20),
                                       QStringLiteral("COBRAR  ·  F2"), card);
    m_checkoutButton->setObjectName(QStringLiteral("posCheckoutButton"));
    m_checkoutButton->setToolTip(QStringLiteral("Cobrar (F2)"));
    Theme::setClass(m_checkoutButton, QStringLiteral("primary"));
    m_checkoutButton->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; padding: 12px 18px;"));
    m_checkoutButton->setFocusPolicy(Qt::NoFocus);
    connect(m_checkoutButton, &QPushButton::clicked, this, [this]() { fireAndForget(openCheckout()); });
    buttons->addWidget(m_checkoutButton, 1);
    layout->addLayout(buttons);
    return card;
}

namespace {

// Shows a widget that was hidden. One never hidden is left alone: it is
// shown with its parent, polished and laid out once at its real size, where
// show() on a screen still being built would do both at the default size
// first.
void reveal(QWidget* w)
{
    if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden())
        w->show();
}

} // namespace

void PosScreen::applyWidth()
{
    // Move the two panels into the wide row or into the tabs.
    if (m_narrow)
        m_header->hide();
    else
        reveal(m_header);
    if (m_narrow) {
        m_wideLayout->removeWidget(m_catalog);
        m_wideLayout->removeWidget(m_cartPanel);
        m_cartPanel->setMinimumWidth(0);
        m_cartPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        if (m_tabs->count() == 0) {
            auto wrap = [this](QWidget* panel) {
                auto* page = new QWidget(m_tabs);
                auto* l = new QVBoxLayout(page);
                l->setContentsMargins(12, 12, 12, 12);
                l->addWidget(panel);
                return page;
            };
            m_tabs->addTab(wrap(m_catalog), Theme::icon(QStringLiteral("grid_view"), Theme::text, 20),
                           QStringLiteral("Productos"));
            m_tabs->addTab(wrap(m_cartPanel), cartTabIcon(m_cart.count()), QStringLiteral("Carrito"));
        }
        m_wide->hide();
        m_tabs->show();
    } else {
        if (m_tabs->count() > 0) {
            QWidget* p0 = m_tabs->widget(0);
            QWidget* p1 = m_tabs->widget(1);
            m_tabs->clear();
            m_catalog->setParent(m_wide);
            m_cartPanel->setParent(m_wide);
            delete p0;
            delete p1;
        }
        m_cartPanel->setFixedWidth(kCartWidth);
        m_wideLayout->addWidget(m_catalog, 1);
        m_wideLayout->addWidget(m_cartPanel);
        reveal(m_catalog);
        reveal(m_cartPanel);
        m_tabs->hide();
        reveal(m_wide);
    }
    updateGridGeometry();
}

void PosScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = isMobileWidth(this);
    if (narrow != m_narrow) {
        const bool hadFocus = m_scan->lineEdit()->hasFocus();
        m_narrow = narrow;
        applyWidth();
        if (hadFocus)
            focusScan();
    }
}

bool PosScreen::lineKey(QKeyEvent* key)
{
    const int row = m_lines->currentIndex().row();
    if (row < 0 || row >= m_linesModel->rowCount())
        return false;
    if (key->key() == Qt::Key_Plus) {
        changeQuantity(row, +1);
        return true;
    }
    if (key->key() == Qt::Key_Minus) {
        changeQuantity(row, -1);
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        m_cart.setQuantity(m_linesModel->lineAt(row), 0);
        focusScan();
        return true;
    }
    return false;
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scan->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (!m_scan->text().isEmpty())
                m_scan->clear();
            return true;
        }
        // With nothing typed yet, +, - and Supr edit the chosen cart line.
        // (Shift is how some keyboards type "+".)
        if (m_scan->text().isEmpty() &&
            (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier && lineKey(key))
            return true;
    }
    if (watched == m_lines && event->type() == QEvent::KeyPress) {
        if (lineKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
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
            QTimer::singleShot(0, this, &PosScreen::updateGridGeometry);
        else
            updateGridGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void PosScreen::updateGridGeometry()
{
    // A little room so the last column never wraps.
    const int width = m_grid->viewport()->width() - 12;
    const int tile = ProductTileDelegate::tileWidthFor(width);
    if (tile == m_tileDelegate->tileWidth() && m_grid->gridSize().isValid())
        return;
    const QScopedValueRollback<bool> layingOut(m_layingOutGrid, true);
    m_tileDelegate->setTileWidth(tile);
    m_grid->setGridSize(QSize(tile + ProductTileDelegate::gap, ProductTileDelegate::tileHeight + ProductTileDelegate::gap));
    m_grid->doItemsLayout();
}

void PosScreen::updateCatalogView()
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

void PosScreen::updateCart()
{
    const QString sym = symbol();
    const bool empty = m_cart.isEmpty();
    m_cartTitle->setText(QStringLiteral("Carrito (") + QString::number(m_cart.count()) + QStringLiteral(")"));
    m_clearCart->setVisible(!empty);
    m_priceMode->setVisible(m_auth.canSellWholesale());
    m_modePublic->setChecked(!m_cart.wholesale());
    m_modeWholesale->setChecked(m_cart.wholesale());
    const auto& customer = m_cart.customer();
    m_customerName->setFullText(customer ? customer->name : QStringLiteral("Cliente varios"));
    m_removeCustomer->setVisible(customer.has_value());
    m_customerChevron->setVisible(!customer.has_value());

    m_linesModel->sync(m_cart.lines());
    m_linesStack->setCurrentWidget(empty ? m_cartEmpty : static_cast<QWidget*>(m_lines));
    if (!m_changedProduct.isEmpty()) {
        // The line that changed is chosen and brought into view.
        const QList<CartLine>& lines = m_cart.lines();
        for (int row = 0; row < lines.size(); ++row) {
            if (lines[row].product.id == m_changedProduct) {
                const QModelIndex index = m_linesModel->index(row, 0);
                m_lines->setCurrentIndex(index);
                m_lines->scrollTo(index);
                break;
            }
        }
        m_changedProduct.clear();
    }

    const double rate = m_auth.company() ? m_auth.company()->taxRate : 18.0;
    const bool include = m_auth.company() ? m_auth.company()->pricesIncludeTax : true;
    const QString taxName = m_auth.company() ? m_auth.company()->taxName : QStringLiteral("IGV");
    // The figures the sale will store, in cents.
    const SaleAmounts a = m_cart.amounts(rate, include);
    m_base->setText(a.gravada.format(sym));
    m_exoneradaRow->setVisible(a.exonerada > Cents());
    m_exonerada->setText(a.exonerada.format(sym));
    m_inafectaRow->setVisible(a.inafecta > Cents());
    m_inafecta->setText(a.inafecta.format(sym));
    m_discountRow->setVisible(a.discount > Cents());
    m_discount->setText(QStringLiteral("- ") + a.discount.format(sym));
    m_taxLabel->setText(TaxTypes::rateLabel(taxName, rate));
    m_tax->setText(a.tax.format(sym));
    m_total->setText(a.total.format(sym));
    m_discountButton->setText(QStringLiteral("Desc. (") + sym + QStringLiteral(")"));
    m_discountButton->setEnabled(!empty);
    m_checkoutButton->setEnabled(!empty);
    if (m_tabs->count() > 1)
        m_tabs->setTabIcon(1, cartTabIcon(m_cart.count()));
}

void PosScreen::focusScan()
{
    if (m_scan)
        m_scan->focusField();
}

void PosScreen::error(const QString& text)
{
    showSnack(this, text, true);
}

namespace {

// "3*7750001000011": a quantity typed before the code. Gives the quantity
// (1 without a prefix) and the code.
std::pair<double, QString> splitQuantity(const QString& text)
{
    static const QRegularExpression prefix(QStringLiteral("^\\s*(\\d{1,5}(?:[.,]\\d{1,3})?)\\s*\\*(.*)$"));
    const QRegularExpressionMatch m = prefix.match(text);
    if (!m.hasMatch())
        return {1.0, text};
    bool ok = false;
    const double quantity = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !(quantity > 0))
        return {1.0, text};
    return {quantity, m.captured(2)};
}

} // namespace

void PosScreen::onTyped(const QString& text)
{
    m_debounce->stop();
    // A "3*" typed before the code is not part of the search.
    m_pendingQuery = splitQuantity(text).second.trimmed();
    m_debounce->start();
}

bool PosScreen::addToCart(const Product& product, double quantity)
{
    m_changedProduct = product.id;
    if (quantity == 1.0)
        return m_cart.add(product);
    const std::optional<CartLine> existing = m_cart.lineOf(product.id);
    const double wanted = (existing ? existing->quantity : 0.0) + quantity;
    if (product.stockControl && wanted > product.stock)
        return false;
    if (existing)
        return m_cart.setQuantity(*existing, wanted);
    if (!m_cart.add(product))
        return false;
    const std::optional<CartLine> added = m_cart.lineOf(product.id);
    if (added && m_cart.setQuantity(*added, wanted))
        return true;
    if (added)
        m_cart.setQuantity(*added, 0); // never leave a different quantity than asked
    return false;
}

QCoro::Task<std::optional<QList<Product>>> PosScreen::loadProducts(QString query)
{
    QPointer<PosScreen> self(this);
    ++m_requests;
    // The active products of the query, a page at a time; a reload asked for
    // while one runs replaces any that is still waiting (ProductPages).
    ProductFilter filter;
    filter.query = query;
    filter.activeOnly = true;
    const bool shown = co_await m_gridModel->load(std::move(filter));
    if (!self || !shown)
        co_return std::nullopt;
    co_return m_gridModel->products();
}

QCoro::Task<void> PosScreen::submitScan(QString text)
{
    QPointer<PosScreen> self(this);
    m_debounce->stop();
    const auto [quantity, typedCode] = splitQuantity(text);
    const QString code = typedCode.trimmed();
    m_scan->setText(QString());
    focusScan();
    if (code.isEmpty())
        co_return;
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
        if (!addToCart(*byCode, quantity))
            error(QStringLiteral("Stock insuficiente de \"") + byCode->name + QStringLiteral("\" (disponible: ") +
                  Quantities::format(byCode->stock) + QStringLiteral(")"));
        fireAndForget([](QPointer<PosScreen> s) -> QCoro::Task<void> {
            if (s)
                co_await s->loadProducts(QString());
        }(self));
        co_return;
    }
    const std::optional<QList<Product>> found = co_await loadProducts(code);
    if (!self || !found)
        co_return;
    if (found->size() == 1 && m_gridModel->isComplete()) {
        if (!addToCart(found->first(), quantity))
            error(QStringLiteral("Stock insuficiente"));
    } else if (found->isEmpty()) {
        error(QStringLiteral("No se encontró \"") + code + QStringLiteral("\""));
    }
    // The field is empty again: unless several matches wait to be chosen,
    // the grid goes back to the whole catalogue.
    if (found->size() < 2)
        fireAndForget([](QPointer<PosScreen> s) -> QCoro::Task<void> {
            if (s && s->m_scan->text().isEmpty())
                co_await s->loadProducts(QString());
        }(self));
}

void PosScreen::onTile(const QModelIndex& index)
{
    if (!index.isValid() || !(m_gridModel->flags(index) & Qt::ItemIsEnabled))
        return;
    const Product& p = m_gridModel->productAt(index.row());
    if (p.stockControl && p.stock <= 0)
        return;
    // A "3*" typed in the scan field applies to the tile chosen next.
    const auto [quantity, rest] = splitQuantity(m_scan->text());
    const bool prefixed = quantity != 1.0 && rest.trimmed().isEmpty();
    if (!addToCart(p, prefixed ? quantity : 1.0))
        error(QStringLiteral("Stock insuficiente"));
    if (prefixed)
        m_scan->setText(QString());
    focusScan();
}

void PosScreen::changeQuantity(int row, double delta)
{
    if (row < 0 || row >= m_linesModel->rowCount())
        return;
    const CartLine line = m_linesModel->lineAt(row);
    m_changedProduct = line.product.id;
    if (!m_cart.setQuantity(line, line.quantity + delta))
        error(QStringLiteral("Stock insuficiente"));
    focusScan();
}

QCoro::Task<void> PosScreen::editQuantity(int row)
{
    if (m_dialogOpen || row < 0 || row >= m_linesModel->rowCount())
        co_return;
    QPointer<PosScreen> self(this);
    const CartLine line = m_linesModel->lineAt(row);
    m_dialogOpen = true;
    QPointer<QuantityDialog> dialog = new QuantityDialog(line.product.name, line.quantity, this);
    const int result = co_await openDialog(dialog.data());
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (result == QDialog::Accepted && dialog) {
        if (const std::optional<double> quantity = dialog->quantity()) {
            m_changedProduct = line.product.id;
            if (const auto current = m_cart.lineOf(line.product.id)) {
                if (!m_cart.setQuantity(*current, *quantity))
                    error(QStringLiteral("Stock insuficiente de \"") + line.product.name +
                          QStringLiteral("\" (disponible: ") + Quantities::format(current->product.stock) +
                          QStringLiteral(")"));
            }
        }
    }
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
        const Checkout::DescuentoTecleado typed =
            Checkout::leerDescuento(dialog->text(), m_cart.grossCents(), m_auth.maxDiscountPercent(), symbol());
        if (typed.problema)
            error(*typed.problema);
        else
            m_cart.setDiscount(typed.monto);
    }
    if (dialog)
        dialog->deleteLater();
    focusScan();
}

QCoro::Task<void> PosScreen::openCustomerPicker()
{
    if (m_dialogOpen || !m_auth.company())
        co_return;
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    QPointer<CustomerPicker> picker = new CustomerPicker(m_auth.company()->id, this);
    const int result = co_await openDialog(picker.data());
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (result == QDialog::Accepted && picker && picker->chosen()) {
        const Customer chosen = *picker->chosen();
        const bool may = m_auth.canSellWholesale();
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
    QPointer<PosScreen> self(this);
    m_dialogOpen = true;
    const Company company = *m_auth.company();
    const double grand = m_cart.amounts(company.taxRate, company.pricesIncludeTax).total.toDouble();
    QPointer<CheckoutDialog> dialog = new CheckoutDialog(m_auth, m_cart, grand, this);
    const int result = co_await openDialog(dialog.data());
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (!dialog) {
        focusScan();
        co_return;
    }
    const Checkout::CheckoutState state = dialog->state();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        focusScan();
        co_return;
    }
    co_await completeSale(state);
}
