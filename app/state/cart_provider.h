#pragma once

#include "core/cents.h"
#include "core/sale_amounts.h"
#include "data/records/customer.h"
#include "data/records/product.h"
#include "data/records/cart_line.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The tax figures shown to the cashier, derived from the cart's total and the
// company's rate (a percentage such as 18), in whole cents: the same figures
// the sale stores (SaleAmounts).
struct CartTaxBreakdown {
    double base{0.0};       // "Op. gravada"
    double tax{0.0};
    double grandTotal{0.0}; // "TOTAL", the amount to collect
};

// The sale being built at this point of sale: its lines (newest product
// first), the chosen customer, the discount amount and the price mode. Emits
// changed() exactly once after every change, and not at all when add() or
// setQuantity() refuse.
class CartProvider : public QObject {
    Q_OBJECT
public:
    explicit CartProvider(QObject* parent = nullptr);

    const QList<CartLine>& lines() const { return m_lines; }
    // The line of a product, or none.
    std::optional<CartLine> lineOf(const QString& productId) const;
    const std::optional<Customer>& customer() const { return m_customer; }
    double discount() const { return m_discount.toDouble(); }
    Cents discountCents() const { return m_discount; }
    // false: public prices ("Público"); true: wholesale prices ("Mayorista").
    bool wholesale() const { return m_wholesale; }

    // Adds that quantity of the product, one unit unless told (a weight, a
    // typed "3*"): a new product goes to the top, an existing one keeps its
    // place. false, with nothing changed, when the quantity is not above 0 or
    // the product's stock does not allow that much more.
    bool add(const Product& product, double quantity = 1.0);
    // Sets the quantity of the line of line.product; 0 or less removes it.
    // false, with nothing changed, when the quantity exceeds the stock known
    // for the line (or the product has no line).
    bool setQuantity(const CartLine& line, double quantity);
    // Stores the amount rounded to cents (a value that is no amount counts
    // as 0); callers clamp it.
    void setDiscount(double amount);
    void setDiscount(Cents amount);
    // The discount of the product's line: a percent of the line (0 to 100,
    // kept as the quantity changes) when percent is given, otherwise the
    // amount; the line takes at most what it is worth. false, with nothing
    // changed, when the product has no line.
    bool setLineDiscount(const QString& productId, Cents amount, std::optional<double> percent = std::nullopt);
    // Sets the customer (none: "Cliente varios"). A wholesale customer
    // switches the cart to wholesale prices when allowWholesaleSwitch is true;
    // nothing switches it back.
    void setCustomer(std::optional<Customer> customer, bool allowWholesaleSwitch = true);
    // Sets the price mode and reprices every line.
    void setWholesale(bool wholesale);
    // No lines, no customer, discount 0, public prices.
    void clear();

    // Sum of the lines' amounts (quantity x unit price, each rounded to
    // cents, less the line's own discount).
    double grossTotal() const { return grossCents().toDouble(); }
    Cents grossCents() const;
    // Sum of the lines before their discounts, and of those discounts.
    Cents listCents() const;
    Cents lineDiscountCents() const;
    // grossTotal minus the discount, never below 0.
    double total() const { return totalCents().toDouble(); }
    Cents totalCents() const;
    bool isEmpty() const { return m_lines.isEmpty(); }
    // Number of lines (not of units), as shown in "Carrito (n)".
    int count() const { return static_cast<int>(m_lines.size()); }

    // The tax figures of an amount for a rate in percent.
    static CartTaxBreakdown taxBreakdown(double total, double taxRate, bool pricesIncludeTax);
    // The same for this cart's total.
    CartTaxBreakdown taxBreakdown(double taxRate, bool pricesIncludeTax) const;
    // Every figure of the sale this cart would make, in cents.
    SaleAmounts amounts(double taxRate, bool pricesIncludeTax) const;

signals:
    void changed();

private:
    double _priceFor(const Product& product, double quantity) const;
    void _repriceLine(CartLine& line) const;
    qsizetype _indexOf(const QString& productId) const;

    QList<CartLine> m_lines;
    std::optional<Customer> m_customer;
    Cents m_discount{};
    bool m_wholesale{false};
};
