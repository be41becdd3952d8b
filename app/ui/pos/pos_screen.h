#pragma once

#include "data/records/cart_line.h"
#include "data/records/product.h"
#include "services/checkout/checkout_rules.h"
#include "state/sale_completion.h"
#include "ui/pos/catalog_panel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AuthProvider;
class FacturacionService;
class InvoiceQueueProvider;
class BarcodeSearchField;
class CartPanel;
class CartProvider;
class CashBanner;
class ProductRepo;
struct ScalePortSettings;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QTabWidget;
class QVBoxLayout;
class ScanKeyRouter;
class SyncProvider;

// The "Vender" section: composes the catalogue panel (CatalogPanel: the
// scan-or-search field and the grid of product tiles of this branch) and the
// cart panel (CartPanel: price mode, customer, lines, totals, discount and
// checkout) side by side, or as two tabs in narrow windows. The screen owns
// what joins them: a scan or a tile goes into the cart, the dialogs the cart
// panel asks for (quantity, discount, customer, "Vaciar", checkout), and the
// completion of an accepted checkout (SaleCompletion). After every action the
// keyboard focus goes back to the scan field so a scanner can be used at
// once; ScanKeyRouter brings a scanner's keys there from anywhere in the
// window. Shortcuts: F2 checkout, F4 discount, F6 customer, Escape clears the
// scan field; +, - and Supr in the empty scan field act on the chosen line.
//
// Children: "posTabs", "posCatalog" (CatalogPanel, see its children),
// "posCartPanel" (CartPanel, see its children).
class PosScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int debounceMs = CatalogPanel::debounceMs;

    PosScreen(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, FacturacionService& facturacion,
              InvoiceQueueProvider& queue, QWidget* parent = nullptr);
    ~PosScreen() override;

    bool isNarrow() const { return m_narrow; }
    bool isLoading() const;
    // Increased by every product search.
    int requestCounter() const;
    QList<Product> products() const;
    BarcodeSearchField* scanField() const;
    CatalogPanel* catalogPanel() const { return m_catalog; }
    CartPanel* cartPanel() const { return m_cartPanel; }

    // The actions of the screen (buttons, shortcuts and tests).
    QCoro::Task<void> submitScan(QString text);
    QCoro::Task<void> openDiscount();
    // "Vaciar": empties the cart once the cashier confirms.
    QCoro::Task<void> askClearCart();
    QCoro::Task<void> openCustomerPicker();
    QCoro::Task<void> openCheckout();
    // "Abrir cajón": the drawer opened without a sale (pos_hardware.cpp).
    QCoro::Task<void> openDrawer();
    // "Leer balanza" (F9): the scale's stable weight becomes the quantity of
    // the chosen line sold by weight; a scale that fails leaves it as it was.
    // A product sold by weight added without a typed quantity is weighed
    // the same way at once when this computer has a scale.
    QCoro::Task<void> readScale();
    // Loads products; none when the answer was dropped (a newer search
    // started, or the screen went away).
    QCoro::Task<std::optional<QList<Product>>> loadProducts(QString query);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidth();
    // The chosen tab's icon in the seed colour, the other grey.
    void tintTabIcons();
    void updateCartTab();
    void onTile(const Product& product);
    QCoro::Task<void> editQuantity(CartLine line);
    QCoro::Task<void> editLineDiscount(CartLine line);
    // Adds the product quantity times (1 without a "3*" prefix).
    bool addToCart(const Product& product, double quantity);
    // addToCart, then the scale read for a product sold by weight
    // (pos_hardware.cpp).
    bool addAndWeigh(const Product& product, double quantity);
    QCoro::Task<void> weighAdded(QString productId, double before);
    // A product with less than one more unit in stock: the weight on the
    // scale is read first and added, when there is a scale.
    QCoro::Task<void> weighThenAdd(Product product);
    QCoro::Task<void> weigh(QString productId, double base, ScalePortSettings settings);
    // The stable weight in kg, or none after showing why.
    QCoro::Task<std::optional<double>> readKilos(ScalePortSettings settings);
    // "Leer balanza" is shown only on a computer with a scale port set.
    QCoro::Task<void> findScale();
    void focusScan();
    void error(const QString& text);
    QString symbol() const;

    // Completing an accepted checkout (pos_completion.cpp): the steps of
    // SaleCompletion with the sending's progress and the after-sale dialog.
    QCoro::Task<void> completeSale(Checkout::CheckoutState state);
    QCoro::Task<Checkout::Emission> sendWithProgress(SaleCompletion& completion, RecordedSale recorded);
    QCoro::Task<void> afterSaleDialog(AfterSale after);
    // A cash sale opens the drawer when this computer asks for it.
    QCoro::Task<void> openDrawerAfterSale(Sale sale);

    AuthProvider& m_auth;
    CartProvider& m_cart;
    SyncProvider& m_sync;
    FacturacionService& m_facturacion;
    InvoiceQueueProvider& m_queue;
    std::unique_ptr<ProductRepo> m_productRepo;

    bool m_narrow = false;
    bool m_dialogOpen = false;
    bool m_openingDrawer = false;
    bool m_readingScale = false;

    QVBoxLayout* m_root = nullptr;
    CashBanner* m_cashBanner = nullptr;
    QWidget* m_wide = nullptr;
    QHBoxLayout* m_wideLayout = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPointer<QLabel> m_cartBadge; // the count on the "Carrito" tab (narrow)
    CatalogPanel* m_catalog = nullptr;
    CartPanel* m_cartPanel = nullptr;
    ScanKeyRouter* m_scanRouter = nullptr;
};
