#pragma once

#include "data/records/cart_line.h"

#include <optional>

#include <QFrame>
#include <QString>

class AuthProvider;
class CartLineDelegate;
class CartLinesModel;
class CartProvider;
class ElidedLabel;
class QKeyEvent;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The cart side of the POS ("posCartPanel"): the title with the number of
// lines and "Vaciar", the price mode (for users who may sell wholesale), the
// customer row, the lines, the totals in cents as the sale will store them,
// and the discount and checkout buttons. It follows the cart by itself.
//
// It changes the cart itself for the price mode, removing the customer and a
// line's +, - and Supr; anything that opens a dialog it asks of the screen
// through its signals (clearAsked, customerAsked, discountAsked,
// checkoutAsked, quantityAsked, lineDiscountAsked). After each of its own actions it emits
// actionDone() (the screen puts the focus back into the scan field), and
// problem() with the text to show when the cart refused a change.
//
// Children: "posCartTitle", "posReadScale", "posOpenDrawer", "posClearCart", "posPriceMode", "posModePublic",
// "posModeWholesale", "posCustomerRow", "posCustomerName",
// "posRemoveCustomer", "posCartLines", "posCartEmpty", "posBase",
// "posExonerada", "posInafecta", "posDiscountRow", "posDiscount",
// "posTaxLabel", "posTax", "posTotal", "posDiscountButton",
// "posCheckoutButton".
class CartPanel : public QFrame {
    Q_OBJECT
public:
    CartPanel(AuthProvider& auth, CartProvider& cart, QWidget* parent);

    // The lines view (its keys are the panel's own, see lineKey).
    QListView* linesView() const { return m_lines; }
    // The line of that product is chosen and brought into view at the next
    // change of the cart.
    void markChanged(const QString& productId) { m_changedProduct = productId; }
    // +, - and Supr act on the chosen line; false when no line is chosen or
    // the key is none of them.
    bool lineKey(QKeyEvent* key);
    // Changes the quantity of the line in that row by delta.
    void changeQuantity(int row, double delta);
    // The line "Leer balanza" weighs: the chosen line when it is sold by
    // weight, else the last line that is.
    std::optional<CartLine> weighedLine() const;
    // This computer has a scale: "Leer balanza" shows while a line is sold
    // by weight.
    void setScaleAvailable(bool available);

signals:
    void clearAsked();
    void customerAsked();
    void discountAsked();
    void checkoutAsked();
    void drawerAsked();
    void scaleAsked();
    // The cashier wants to type the quantity of this line.
    void quantityAsked(const CartLine& line);
    // The cashier wants to give this line a discount of its own.
    void lineDiscountAsked(const CartLine& line);
    void problem(const QString& text);
    void actionDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the cart as it is now.
    void showCart();
    void askQuantity(int row);
    QString symbol() const;

    AuthProvider& m_auth;
    CartProvider& m_cart;
    // The product whose cart line changed last; the line is brought into view.
    QString m_changedProduct;
    bool m_scaleAvailable = false;

    QLabel* m_cartTitle = nullptr;
    QPushButton* m_clearCart = nullptr;
    QToolButton* m_readScale = nullptr;
    QToolButton* m_openDrawer = nullptr;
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
