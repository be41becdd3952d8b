#pragma once

#include "data/records/customer.h"
#include "data/records/product.h"
#include "data/records/sale.h"
#include "services/checkout/checkout_rules.h"
#include "state/sale_completion.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AuthProvider;
class CartProvider;
class SyncProvider;
class BarcodeSearchField;
class CartLineDelegate;
class CartLinesModel;
class CustomerRepo;
class ElidedLabel;
class EmptyState;
class ProductGridModel;
class ProductRepo;
class ProductTileDelegate;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SaleRepo;
class ScanKeyRouter;
class ScreenHeader;

// The "Vender" section: the catalogue (scan-or-search field and the grid of
// product tiles of this branch) and the cart with its price mode, customer,
// lines, totals, discount and checkout. Narrow windows show the two as tabs.
// After every action the keyboard focus goes back to the scan field so a
// scanner can be used at once. Shortcuts: F2 checkout, F4 discount, F6
// customer, Escape clears the scan field.
//
// Children: "posScanField", "posGrid", "posLoading", "posEmpty", "posTabs",
// "posCartTitle", "posClearCart", "posPriceMode", "posModePublic",
// "posModeWholesale", "posCustomerRow", "posCustomerName",
// "posRemoveCustomer", "posCartLines", "posCartEmpty", "posBase",
// "posDiscountRow", "posDiscount", "posTaxLabel", "posTax", "posTotal",
// "posDiscountButton", "posCheckoutButton".
class PosScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int debounceMs = 250;

    PosScreen(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, QWidget* parent = nullptr);
    ~PosScreen() override;

    bool isNarrow() const { return m_narrow; }
    bool isLoading() const;
    // Increased by every product search.
    int requestCounter() const { return m_requests; }
    const QList<Product>& products() const;
    BarcodeSearchField* scanField() const { return m_scan; }

    // The actions of the screen (buttons, shortcuts and tests).
    QCoro::Task<void> submitScan(QString text);
    QCoro::Task<void> openDiscount();
    // "Vaciar": empties the cart once the cashier confirms.
    QCoro::Task<void> askClearCart();
    QCoro::Task<void> openCustomerPicker();
    QCoro::Task<void> openCheckout();
    // Loads products; none when the answer was dropped (a newer search
    // started, or the screen went away).
    QCoro::Task<std::optional<QList<Product>>> loadProducts(QString query);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCatalog();
    QFrame* buildCart();
    void applyWidth();
    void updateCart();
    void updateCatalogView();
    void updateGridGeometry();
    void onTyped(const QString& text);
    void onTile(const QModelIndex& index);
    void changeQuantity(int row, double delta);
    QCoro::Task<void> editQuantity(int row);
    bool lineKey(QKeyEvent* key);
    // Adds the product quantity times (1 without a "3*" prefix).
    bool addToCart(const Product& product, double quantity);
    void focusScan();
    void error(const QString& text);
    QString symbol() const;

    // Completing an accepted checkout (recording, emitting, after-sale).
    QCoro::Task<void> completeSale(Checkout::CheckoutState state);
    QCoro::Task<Checkout::Emision> sendWithProgress(SaleCompletion& completion, RecordedSale recorded);
    QCoro::Task<void> afterSaleDialog(AfterSale after);

    AuthProvider& m_auth;
    CartProvider& m_cart;
    SyncProvider& m_sync;
    std::unique_ptr<ProductRepo> m_productRepo;
    std::unique_ptr<CustomerRepo> m_customerRepo;
    std::unique_ptr<SaleRepo> m_saleRepo;

    bool m_narrow = false;
    bool m_layingOutGrid = false; // inside updateGridGeometry
    bool m_openingPainted = false; // the loading page has been drawn once
    bool m_dialogOpen = false;
    int m_requests = 0;
    QTimer* m_debounce = nullptr;
    ScanKeyRouter* m_scanRouter = nullptr;
    QString m_pendingQuery;
    // The product whose cart line changed last; the line is brought into view.
    QString m_changedProduct;

    QVBoxLayout* m_root = nullptr;
    QWidget* m_wide = nullptr;
    QHBoxLayout* m_wideLayout = nullptr;
    QTabWidget* m_tabs = nullptr;

    QWidget* m_catalog = nullptr;
    ScreenHeader* m_header = nullptr;
    BarcodeSearchField* m_scan = nullptr;
    QStackedWidget* m_catalogStack = nullptr;
    QWidget* m_catalogLoading = nullptr; // the catalogue's page while a first list is read
    QTimer* m_firstTiles = nullptr;      // the first tiles, after the screen's first frame
    QListView* m_grid = nullptr;
    ProductGridModel* m_gridModel = nullptr;
    ProductTileDelegate* m_tileDelegate = nullptr;

    QFrame* m_cartPanel = nullptr;
    QLabel* m_cartTitle = nullptr;
    QPushButton* m_clearCart = nullptr;
    QWidget* m_priceMode = nullptr;
    QPushButton* m_modePublic = nullptr;
    QPushButton* m_modeWholesale = nullptr;
    QPushButton* m_customerRow = nullptr;
    ElidedLabel* m_customerName = nullptr;
    QToolButton* m_removeCustomer = nullptr;
    QLabel* m_customerChevron = nullptr;
    QStackedWidget* m_linesStack = nullptr;
    QWidget* m_cartEmpty = nullptr; // the lines stack's page for an empty cart
    QListView* m_lines = nullptr;
    CartLinesModel* m_linesModel = nullptr;
    CartLineDelegate* m_lineDelegate = nullptr;
    QLabel* m_base = nullptr;
    QLabel* m_exonerada = nullptr;
    QWidget* m_exoneradaRow = nullptr;
    QLabel* m_inafecta = nullptr;
    QWidget* m_inafectaRow = nullptr;
    QWidget* m_discountRow = nullptr;
    QLabel* m_discount = nullptr;
    QLabel* m_taxLabel = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_discountButton = nullptr;
    QPushButton* m_checkoutButton = nullptr;
};
