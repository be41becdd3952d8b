/*
 * Keeps the cart of a sale in memory, with at most one line per product id. An edit that changes a
 * quantity or the wholesale switch passes the lines concerned through _repriceLine(), and accepted
 * edits emit changed(). An edit that is refused returns false, changes nothing and emits nothing.
 * Totals are not stored but summed in whole cents whenever they are asked for, and SaleAmounts
 * splits them into subtotal and tax.
 */
#include "state/cart_provider.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>

CartProvider::CartProvider(QObject* parent) : QObject(parent) {}

qsizetype CartProvider::_indexOf(const QString& productId) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).product.id == productId)
            return i;
    }
    return -1;
}

std::optional<CartLine> CartProvider::lineOf(const QString& productId) const
{
    const qsizetype i = _indexOf(productId);
    if (i < 0)
        return std::nullopt;
    return m_lines.at(i);
}

namespace {

// A product price as whole cents (a value that is no amount counts as 0).
Cents priceCents(double price)
{
    return Cents::tryFromDouble(price).value_or(Cents());
}

SaleAmounts shownAmounts(Cents gross, Cents discount, double taxRate, bool pricesIncludeTax)
{
    try {
        return SaleAmounts::of(gross, discount, taxRate, pricesIncludeTax);
    } catch (const ArgumentError&) {
        // A company row whose rate is no rate (a sale refuses it): the
        // screens show the figures without tax rather than fail.
        return SaleAmounts::of(gross, discount, 0, pricesIncludeTax);
    }
}

// Each line carries the tax resolved from its own product's type and the given rate, so products
// of different tax types can share one cart.
QList<TaxedLine> taxedLines(const QList<CartLine>& lines, double taxRate)
{
    QList<TaxedLine> taxed;
    taxed.reserve(lines.size());
    for (const CartLine& line : lines)
        taxed.append(TaxedLine{line.amount(), TaxTypes::resolve(line.product.taxType, taxRate)});
    return taxed;
}

// A line may hold any quantity of a product whose stock is not controlled;
// otherwise at most the branch stock known when it was added. Compared in
// thousandths, as weights are kept: 0.1 + 0.2 kg fit 0.3 kg in stock.
bool stockAllows(const Product& product, double quantity)
{
    // With 0.3 in stock, 0.3004 rounds to 300 thousandths and fits, while 0.3006 rounds to 301 and
    // is refused.
    return !product.stockControl || std::llround(quantity * 1000.0) <= std::llround(product.stock * 1000.0);
}

} // namespace

// The wholesale switch goes before the quantity rule, and both need a wholesale price above zero.
// With sale price 10, wholesale 8 and minimum 12, a quantity of 11 costs 10 each and 12 costs 8
// each; with the switch on, a single unit costs 8. A minimum of 0 turns the quantity rule off.
double CartProvider::_priceFor(const Product& product, double quantity) const
{
    const double sale = priceCents(product.salePrice).toDouble();
    const double wholesale = priceCents(product.wholesalePrice).toDouble();
    if (!(wholesale > 0))
        return sale;
    if (m_wholesale)
        return wholesale;
    if (product.wholesaleMinQty > 0 && quantity >= product.wholesaleMinQty)
        return wholesale;
    return sale;
}

void CartProvider::_repriceLine(CartLine& line) const
{
    const Product& p = line.product;
    line.unitPrice = _priceFor(p, line.quantity);
    const Cents unit = line.unitCents();
    const Cents wholesale = priceCents(p.wholesalePrice);
    // Compared in cents. A wholesale price equal to the sale price does not mark the line, since
    // nothing is saved by it.
    line.atWholesale = wholesale > Cents() && unit == wholesale && unit < priceCents(p.salePrice);
}

bool CartProvider::add(const Product& product, double quantity)
{
    // Written as a negation so that NaN is refused along with zero and negative quantities.
    if (!(quantity > 0))
        return false;
    const qsizetype i = _indexOf(product.id);
    const double requested = i >= 0 ? m_lines.at(i).quantity + quantity : quantity;
    // The whole quantity is tested, not just the addition: 3 held plus 2 more needs 5 in stock.
    // The stock is that of the product passed in.
    if (!stockAllows(product, requested))
        return false;
    if (i < 0) {
        CartLine line;
        line.product = product;
        line.quantity = quantity;
        line.unitPrice = priceCents(product.salePrice).toDouble();
        line.atWholesale = false;
        _repriceLine(line);
        // New lines go first, which shifts the others, so an index is valid only until the next
        // edit.
        m_lines.prepend(std::move(line));
    } else {
        CartLine& line = m_lines[i];
        line.quantity = requested;
        // The added units may reach the wholesale minimum, and the new price then applies to the
        // whole line. The line keeps the product copy it was created with.
        _repriceLine(line);
    }
    emit changed();
    return true;
}

bool CartProvider::setQuantity(const CartLine& line, double quantity)
{
    const qsizetype i = _indexOf(line.product.id);
    if (i < 0)
        return false;
    // Tested before the stock, so a line can be removed whatever the stock says.
    if (quantity <= 0) {
        m_lines.removeAt(i);
        emit changed();
        return true;
    }
    CartLine& held = m_lines[i];
    if (!stockAllows(held.product, quantity))
        return false;
    held.quantity = quantity;
    _repriceLine(held);
    emit changed();
    return true;
}

void CartProvider::setDiscount(double amount)
{
    setDiscount(priceCents(amount));
}

void CartProvider::setDiscount(Cents amount)
{
    // Stored as given; totalCents() is what stops at zero when it exceeds the lines.
    m_discount = amount;
    emit changed();
}

bool CartProvider::setLineDiscount(const QString& productId, Cents amount, std::optional<double> percent)
{
    const qsizetype i = _indexOf(productId);
    if (i < 0)
        return false;
    CartLine& line = m_lines[i];
    // A valid percentage wins and the amount is zeroed, so a line holds one kind of discount at a
    // time: 10 percent with 5.00 keeps only the 10 percent. A percentage of 150 becomes 100; a
    // missing, zero, negative or non-finite one leaves the amount, which is raised to zero if
    // negative.
    const bool byPercent = percent && std::isfinite(*percent) && *percent > 0;
    line.discountPercent = byPercent ? std::min(*percent, 100.0) : 0.0;
    line.discountAmount = byPercent ? Cents() : std::max(amount, Cents());
    emit changed();
    return true;
}

void CartProvider::setCustomer(std::optional<Customer> customer, bool allowWholesaleSwitch)
{
    m_customer = std::move(customer);
    // setWholesale() emits changed() itself, hence the return. A customer who is not wholesale, or
    // none, does not turn the switch off.
    if (m_customer && m_customer->isWholesale && !m_wholesale && allowWholesaleSwitch) {
        setWholesale(true);
        return;
    }
    emit changed();
}

void CartProvider::setWholesale(bool wholesale)
{
    m_wholesale = wholesale;
    // After switching off, lines that reach their product's minimum quantity still keep the
    // wholesale price.
    for (CartLine& line : m_lines)
        _repriceLine(line);
    emit changed();
}

void CartProvider::clear()
{
    m_lines.clear();
    m_customer.reset();
    m_discount = Cents();
    // Reset as well, so the next sale does not start at wholesale prices.
    m_wholesale = false;
    emit changed();
}

Cents CartProvider::grossCents() const
{
    Cents sum;
    for (const CartLine& line : m_lines)
        sum += line.amount();
    return sum;
}

Cents CartProvider::listCents() const
{
    Cents sum;
    // Sums grossAmount(), while grossCents() sums amount(); the two are not interchangeable.
    for (const CartLine& line : m_lines)
        sum += line.grossAmount();
    return sum;
}

Cents CartProvider::lineDiscountCents() const
{
    Cents sum;
    for (const CartLine& line : m_lines)
        sum += line.discountCents();
    return sum;
}

Cents CartProvider::totalCents() const
{
    // A discount of 25.00 on lines worth 20.00 gives -5.00, answered as 0.
    const Cents net = grossCents() - m_discount;
    return net > Cents() ? net : Cents();
}

CartTaxBreakdown CartProvider::taxBreakdown(double total, double taxRate, bool pricesIncludeTax)
{
    // Only a total is known here, so one rate covers all of it; the other overload goes line by
    // line through amounts().
    const SaleAmounts a = shownAmounts(priceCents(total), Cents(), taxRate, pricesIncludeTax);
    return {a.subtotal.toDouble(), a.tax.toDouble(), a.total.toDouble()};
}

CartTaxBreakdown CartProvider::taxBreakdown(double taxRate, bool pricesIncludeTax) const
{
    const SaleAmounts a = amounts(taxRate, pricesIncludeTax);
    return {a.subtotal.toDouble(), a.tax.toDouble(), a.total.toDouble()};
}

SaleAmounts CartProvider::amounts(double taxRate, bool pricesIncludeTax) const
{
    try {
        return SaleAmounts::of(taxedLines(m_lines, taxRate), m_discount, taxRate, pricesIncludeTax);
    } catch (const ArgumentError&) {
        // The lines are built again because those above were resolved with the refused rate.
        return SaleAmounts::of(taxedLines(m_lines, 0), m_discount, 0, pricesIncludeTax);
    }
}
