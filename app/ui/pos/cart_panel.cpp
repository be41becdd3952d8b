/*
 * Builds the cart side of the sales screen and keeps it equal to the CartProvider. Data flows one
 * way: a click or key changes the cart or emits a request signal, the cart announces changed, and
 * showCart rewrites the widgets from the cart and the company settings. Requests such as checkout,
 * discount, scale or customer are just passed on as signals for the owner to carry out. Edits made
 * here end with actionDone. m_changedProduct links the two halves: changeQuantity notes the
 * product and the next showCart selects its line.
 */
#include "ui/pos/cart_panel.h"

#include "core/money.h"
#include "core/tax_type.h"
#include "services/escpos/cash_drawer.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "ui/pos/cart_lines.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/empty_state.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* smallGrey(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    Theme::setTextRole(l, Theme::TextRole::caption);
    return l;
}

// The object name makes the figure findable from outside, and right alignment lines the amounts up
// under each other.
QLabel* valueLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Theme::setTextRole(l, Theme::TextRole::caption);
    return l;
}

} // namespace

// Creates the widgets and connections first and fills them last: showCart touches nearly every
// member, so it must not run before they all exist. Several labels are therefore created without
// text.
CartPanel::CartPanel(AuthProvider& auth, CartProvider& cart, QWidget* parent)
    : QFrame(parent), m_auth(auth), m_cart(cart)
{
    setObjectName(QStringLiteral("posCartPanel"));
    Theme::setClass(this, QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);

    // Title row.
    auto* titleRow = new QHBoxLayout();
    auto* cartIcon = new QLabel(this);
    cartIcon->setPixmap(Theme::icon(QStringLiteral("shopping_cart"), Theme::seed, 22).pixmap(22, 22));
    titleRow->addWidget(cartIcon);
    m_cartTitle = new QLabel(this);
    m_cartTitle->setObjectName(QStringLiteral("posCartTitle"));
    Theme::setTextRole(m_cartTitle, Theme::TextRole::heading);
    titleRow->addWidget(m_cartTitle, 1);
    // The counter's hardware: the scale for a line sold by weight, the
    // drawer for whoever may open it without a sale.
    m_readScale = new QToolButton(this);
    m_readScale->setObjectName(QStringLiteral("posReadScale"));
    m_readScale->setIcon(Theme::icon(QStringLiteral("scale"), Theme::seed, 20));
    m_readScale->setText(QStringLiteral("Leer balanza"));
    m_readScale->setToolTip(QStringLiteral("Leer balanza (F9)"));
    m_openDrawer = new QToolButton(this);
    m_openDrawer->setObjectName(QStringLiteral("posOpenDrawer"));
    m_openDrawer->setIcon(Theme::icon(QStringLiteral("point_of_sale"), Theme::seed, 20));
    m_openDrawer->setText(QStringLiteral("Abrir cajón"));
    m_openDrawer->setToolTip(QStringLiteral("Abrir cajón"));
    for (QToolButton* b : {m_readScale, m_openDrawer}) {
        b->setAccessibleName(b->text());
        b->setAutoRaise(true);
        // The panel's buttons refuse the focus, so clicking one does not take the keyboard away
        // from the field that has it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        titleRow->addWidget(b);
    }
    connect(m_readScale, &QToolButton::clicked, this, &CartPanel::scaleAsked);
    connect(m_openDrawer, &QToolButton::clicked, this, &CartPanel::drawerAsked);
    m_clearCart = new QPushButton(Theme::icon(QStringLiteral("cleaning_services"), Theme::seed, 18),
                                  QStringLiteral("Vaciar"), this);
    m_clearCart->setObjectName(QStringLiteral("posClearCart"));
    Theme::setClass(m_clearCart, QStringLiteral("text"));
    m_clearCart->setFocusPolicy(Qt::NoFocus);
    connect(m_clearCart, &QPushButton::clicked, this, &CartPanel::clearAsked);
    titleRow->addWidget(m_clearCart);
    auto* titleHolder = new QWidget(this);
    titleHolder->setLayout(titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleHolder->setFixedHeight(40); // the same with or without "Vaciar"
    layout->addWidget(titleHolder);

    // Price mode.
    m_priceMode = new QWidget(this);
    m_priceMode->setObjectName(QStringLiteral("posPriceMode"));
    auto* modeLayout = new QHBoxLayout(m_priceMode);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    m_modePublic = new QPushButton(Theme::icon(QStringLiteral("person"), Theme::seed, 18), QStringLiteral("Público"),
                                   m_priceMode);
    m_modePublic->setObjectName(QStringLiteral("posModePublic"));
    m_modeWholesale = new QPushButton(Theme::icon(QStringLiteral("store"), Theme::seed, 18),
                                      QStringLiteral("Mayorista"), m_priceMode);
    m_modeWholesale->setObjectName(QStringLiteral("posModeWholesale"));
    // A button group is exclusive by default, so checking one price mode unchecks the other.
    auto* group = new QButtonGroup(m_priceMode);
    for (QPushButton* b : {m_modePublic, m_modeWholesale}) {
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("edge", b == m_modePublic ? QStringLiteral("first") : QStringLiteral("last"));
        Theme::setClass(b, QStringLiteral("segment"));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b);
        modeLayout->addWidget(b);
    }
    // clicked comes from the user and not from setChecked, so showCart can set the buttons without
    // calling back into the cart.
    connect(m_modePublic, &QPushButton::clicked, this, [this]() {
        m_cart.setWholesale(false);
        emit actionDone();
    });
    connect(m_modeWholesale, &QPushButton::clicked, this, [this]() {
        m_cart.setWholesale(true);
        emit actionDone();
    });
    layout->addWidget(m_priceMode);

    // Customer row.
    m_customerRow = new QPushButton(this);
    m_customerRow->setObjectName(QStringLiteral("posCustomerRow"));
    m_customerRow->setToolTip(QStringLiteral("Elegir cliente (F6)"));
    m_customerRow->setFocusPolicy(Qt::NoFocus);
    m_customerRow->setCursor(Qt::PointingHandCursor);
    Theme::setClass(m_customerRow, QStringLiteral("row"));
    m_customerRow->setMinimumHeight(42);
    auto* customerLayout = new QHBoxLayout(m_customerRow);
    customerLayout->setContentsMargins(10, 4, 6, 4);
    auto* personIcon = new QLabel(m_customerRow);
    personIcon->setPixmap(Theme::icon(QStringLiteral("person"), Theme::mutedText, 20).pixmap(20, 20));
    // The icon, name and chevron lie on top of the row button; letting mouse events through makes
    // a click on them count as a click on the row.
    personIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    customerLayout->addWidget(personIcon);
    m_customerName = new ElidedLabel(m_customerRow);
    m_customerName->setObjectName(QStringLiteral("posCustomerName"));
    m_customerName->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored means the name's own width is not considered: a long name is cut to the space
    // available instead of widening the panel.
    m_customerName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    customerLayout->addWidget(m_customerName, 1);
    // Unlike the labels this child keeps its mouse events, so removing the customer does not also
    // trigger the row's customerAsked.
    m_removeCustomer = new QToolButton(m_customerRow);
    m_removeCustomer->setObjectName(QStringLiteral("posRemoveCustomer"));
    m_removeCustomer->setToolTip(QStringLiteral("Quitar cliente"));
    m_removeCustomer->setIcon(Theme::icon(QStringLiteral("close"), Theme::mutedText, 18));
    m_removeCustomer->setAutoRaise(true);
    m_removeCustomer->setFocusPolicy(Qt::NoFocus);
    connect(m_removeCustomer, &QToolButton::clicked, this, [this]() {
        m_cart.setCustomer(std::nullopt);
        emit actionDone();
    });
    customerLayout->addWidget(m_removeCustomer);
    m_customerChevron = new QLabel(m_customerRow);
    m_customerChevron->setPixmap(Theme::icon(QStringLiteral("chevron_right"), Theme::mutedText, 20).pixmap(20, 20));
    m_customerChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    customerLayout->addWidget(m_customerChevron);
    connect(m_customerRow, &QPushButton::clicked, this, &CartPanel::customerAsked);
    layout->addWidget(m_customerRow);

    // Lines.
    m_linesStack = new QStackedWidget(this);
    m_linesModel = new CartLinesModel(this);
    // A view does not take ownership of its delegate, hence the panel as parent.
    m_lineDelegate = new CartLineDelegate(this);
    m_lineDelegate->setCurrencySymbol(symbol());
    m_lines = new QListView(m_linesStack);
    m_lines->setObjectName(QStringLiteral("posCartLines"));
    m_lines->setModel(m_linesModel);
    m_lines->setItemDelegate(m_lineDelegate);
    // Lets the view measure one row for the whole list. It holds because the delegate's sizeHint
    // returns the same rowHeight for each line; rows of varying height would need this switched
    // off.
    m_lines->setUniformItemSizes(true);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lines->setToolTip(QStringLiteral("+ / - cambian la cantidad de la línea elegida, Supr la quita; "
                                       "doble clic en la línea para escribir la cantidad; la etiqueta da un "
                                       "descuento a la línea"));
    // The scan field keeps the keyboard: a click chooses a line without
    // taking the focus, and +, - and Supr typed in the empty scan field act
    // on the chosen line.
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines->setResizeMode(QListView::Adjust);
    m_lines->installEventFilter(this);
    connect(m_lines, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            askQuantity(index.row());
    });
    connect(m_lineDelegate, &CartLineDelegate::quantityClicked, this, [this](int row) { askQuantity(row); },
            Qt::QueuedConnection);
    connect(
        m_lineDelegate, &CartLineDelegate::discountClicked, this,
        [this](int row) {
            // The signal is queued, so the cart may have become shorter by the time this runs; the
            // row is checked again before lineAt, which does no check of its own.
            if (row >= 0 && row < m_linesModel->rowCount())
                emit lineDiscountAsked(m_linesModel->lineAt(row));
        },
        Qt::QueuedConnection);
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
    // Keeps space for at least one line, 58 pixels, however short the window is.
    m_linesStack->setMinimumHeight(CartLineDelegate::rowHeight);
    // The empty notice first: a screen opens on an empty cart, and a page
    // switched to before the screen is shown is laid out for nothing.
    m_linesStack->addWidget(m_cartEmpty);
    m_linesStack->addWidget(m_lines);
    layout->addWidget(m_linesStack, 1);

    auto* divider = new QFrame(this);
    Theme::setClass(divider, QStringLiteral("divider"));
    layout->addWidget(divider);

    // Totals.
    auto* totals = new QVBoxLayout();
    totals->setSpacing(4);
    // Adds one line of the totals and stores its value label in the member passed by reference.
    // The row widget is returned so that showCart can hide label and figure together, and labelOut
    // is for a caller that must change the caption later, as the tax row does.
    auto addRow = [&](const QString& label, QLabel*& value, const QString& name, QLabel** labelOut) -> QWidget* {
        auto* row = new QWidget(this);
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
    // The caption is left empty because it depends on the company's tax name and rate; showCart
    // writes it.
    addRow(QString(), m_tax, QStringLiteral("posTax"), &m_taxLabel);
    m_taxLabel->setObjectName(QStringLiteral("posTaxLabel"));
    auto* totalRow = new QHBoxLayout();
    auto* totalLabel = new QLabel(QStringLiteral("TOTAL"), this);
    Theme::setTextRole(totalLabel, Theme::TextRole::heading);
    totalRow->addWidget(totalLabel, 1);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("posTotal"));
    Theme::setTextRole(m_total, Theme::TextRole::amount);
    totalRow->addWidget(m_total);
    totals->addLayout(totalRow);
    layout->addLayout(totals);

    // Buttons.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    m_discountButton = new QPushButton(Theme::icon(QStringLiteral("local_offer"), Theme::seed, 18), QString(), this);
    m_discountButton->setObjectName(QStringLiteral("posDiscountButton"));
    m_discountButton->setToolTip(QStringLiteral("Descuento (F4)"));
    m_discountButton->setFocusPolicy(Qt::NoFocus);
    connect(m_discountButton, &QPushButton::clicked, this, &CartPanel::discountAsked);
    buttons->addWidget(m_discountButton);
    m_checkoutButton = new QPushButton(Theme::icon(QStringLiteral("payments"), Qt::white, 20),
                                       QStringLiteral("COBRAR  ·  F2"), this);
    m_checkoutButton->setObjectName(QStringLiteral("posCheckoutButton"));
    m_checkoutButton->setToolTip(QStringLiteral("Cobrar (F2)"));
    Theme::setClass(m_checkoutButton, QStringLiteral("cta"));
    m_checkoutButton->setFocusPolicy(Qt::NoFocus);
    connect(m_checkoutButton, &QPushButton::clicked, this, &CartPanel::checkoutAsked);
    buttons->addWidget(m_checkoutButton, 1);
    layout->addLayout(buttons);
    
    connect(&m_cart, &CartProvider::changed, this, &CartPanel::showCart);
    // Without a company the panel keeps what it shows, so the figures do not jump to the default
    // currency and tax. With one, the delegate needs the new symbol before the redraw, as it holds
    // its own copy.
    connect(&m_auth, &AuthProvider::changed, this, [this]() {
        if (!m_auth.company())
            return;
        m_lineDelegate->setCurrencySymbol(symbol());
        showCart();
    });
    showCart();
}

QString CartPanel::symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

// Rewrites the whole panel from the current state and changes nothing in the cart, so it can be
// called at any time after construction. The lines are synced before a row is chosen, because the
// row index must refer to the new list.
void CartPanel::showCart()
{
    const QString sym = symbol();
    const bool empty = m_cart.isEmpty();
    m_cartTitle->setText(QStringLiteral("Carrito (") + QString::number(m_cart.count()) + QStringLiteral(")"));
    m_clearCart->setVisible(!empty);
    // What counts here is whether some line is sold by weight, so the result does not depend on
    // which row is selected before the sync below.
    m_readScale->setVisible(m_scaleAvailable && weighedLine().has_value());
    const auto& company = m_auth.company();
    const auto& user = m_auth.user();
    m_openDrawer->setVisible(company && user && CashDrawer::mayOpen(*company, *user));
    m_priceMode->setVisible(m_auth.canSellWholesale());
    // Both calls are needed. The checked button of an exclusive group cannot be unchecked
    // directly: going from public to wholesale, the first call is ignored and the second one
    // switches; going back, the first call switches and the second finds nothing to do.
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
        // If the product is no longer in the cart no row matches and the selection stays as the
        // sync left it. The id is cleared in either case, so a later redraw does not pull the list
        // back to this line.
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

    // The defaults used while no company is loaded: 18 percent, prices including tax, named IGV.
    const double rate = m_auth.company() ? m_auth.company()->taxRate : 18.0;
    const bool include = m_auth.company() ? m_auth.company()->pricesIncludeTax : true;
    const QString taxName = m_auth.company() ? m_auth.company()->taxName : QStringLiteral("IGV");
    // The figures the sale will store, in cents.
    const SaleAmounts a = m_cart.amounts(rate, include);
    m_base->setText(a.gravada.format(sym));
    // Rows for exempt, unaffected and discounted amounts appear when they are above zero; the
    // taxed base, the tax and the total stay visible even at zero.
    m_exoneradaRow->setVisible(a.exonerada > Cents());
    m_exonerada->setText(a.exonerada.format(sym));
    m_inafectaRow->setVisible(a.inafecta > Cents());
    m_inafecta->setText(a.inafecta.format(sym));
    // Every discount: the lines' own and the sale's.
    const Cents discounts = a.discount + m_cart.lineDiscountCents();
    m_discountRow->setVisible(discounts > Cents());
    m_discount->setText(QStringLiteral("- ") + discounts.format(sym));
    m_taxLabel->setText(TaxTypes::rateLabel(taxName, rate));
    m_tax->setText(a.tax.format(sym));
    m_total->setText(a.total.format(sym));
    m_discountButton->setText(QStringLiteral("Desc. (") + sym + QStringLiteral(")"));
    m_discountButton->setEnabled(!empty);
    m_checkoutButton->setEnabled(!empty);
}

void CartPanel::askQuantity(int row)
{
    if (row < 0 || row >= m_linesModel->rowCount())
        return;
    emit quantityAsked(m_linesModel->lineAt(row));
}

// Adds delta to the line's quantity and leaves the decision to the cart. With -1, a quantity of 3
// asks for 2 and a quantity of 1 asks for 0, the same request the Delete key makes. A refusal is
// reported through problem, and actionDone follows either way.
void CartPanel::changeQuantity(int row, double delta)
{
    if (row < 0 || row >= m_linesModel->rowCount())
        return;
    // A copy, since lineAt returns a reference into the model and a cart change runs showCart,
    // whose sync can replace or remove that very row.
    const CartLine line = m_linesModel->lineAt(row);
    // Set before the cart is touched, because showCart can run from inside setQuantity and looks
    // for the id there.
    m_changedProduct = line.product.id;
    if (!m_cart.setQuantity(line, line.quantity + delta))
        emit problem(QStringLiteral("Stock insuficiente"));
    emit actionDone();
}

// Picks the line a scale reading is meant for: the selected one if it is sold by weight, otherwise
// the weighed line nearest the end of the cart. With [rice by kg, soap, cheese by kg] and soap
// selected, the result is the cheese. It is empty when nothing in the cart is sold by weight.
std::optional<CartLine> CartPanel::weighedLine() const
{
    const QList<CartLine>& lines = m_cart.lines();
    // The row is -1 when nothing is selected, and it is checked against the cart's own list
    // because that is what gets indexed.
    const int row = m_lines->currentIndex().row();
    if (row >= 0 && row < lines.size() && lines[row].product.soldByWeight)
        return lines[row];
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->product.soldByWeight)
            return *it;
    return std::nullopt;
}

void CartPanel::setScaleAvailable(bool available)
{
    m_scaleAvailable = available;
    // Repeats the condition from showCart, so the button follows the scale at once without waiting
    // for the next cart change.
    m_readScale->setVisible(m_scaleAvailable && weighedLine().has_value());
}

// Applies +, - or Delete to the selected line. The result tells the caller whether the key was
// used: false for any other key, and also when no line is selected, leaves the key to its normal
// handling.
bool CartPanel::lineKey(QKeyEvent* key)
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
        // Quantity 0 asks the cart to drop the line. m_changedProduct is left alone, as there will
        // be no line to select afterwards.
        m_cart.setQuantity(m_linesModel->lineAt(row), 0);
        emit actionDone();
        return true;
    }
    return false;
}

bool CartPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Catches key presses delivered to the list itself before QListView can act on them. Returning
    // true stops the event; keys that lineKey did not use continue to the list as usual.
    if (watched == m_lines && event->type() == QEvent::KeyPress) {
        if (lineKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QFrame::eventFilter(watched, event);
}
