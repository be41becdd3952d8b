#include "state/cart_provider.h"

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

double CartProvider::_priceFor(const Product& product, double quantity) const
{
    if (!(product.wholesalePrice > 0))
        return product.salePrice;
    if (m_wholesale)
        return product.wholesalePrice;
    if (product.wholesaleMinQty > 0 && quantity >= product.wholesaleMinQty)
        return product.wholesalePrice;
    return product.salePrice;
}

void CartProvider::_repriceLine(CartLine& line) const
{
    const Product& p = line.product;
    line.unitPrice = _priceFor(p, line.quantity);
    line.atWholesale = p.wholesalePrice > 0 && line.unitPrice == p.wholesalePrice && line.unitPrice < p.salePrice;
}

bool CartProvider::add(const Product& product)
{
    const qsizetype i = _indexOf(product.id);
    const double requested = i >= 0 ? m_lines.at(i).quantity + 1 : 1.0;
    if (product.stock < requested)
        return false;
    if (i < 0) {
        CartLine line;
        line.product = product;
        line.quantity = 1;
        line.unitPrice = product.salePrice;
        line.atWholesale = false;
        _repriceLine(line);
        m_lines.prepend(std::move(line));
    } else {
        CartLine& line = m_lines[i];
        line.quantity += 1;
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
    if (quantity <= 0) {
        m_lines.removeAt(i);
        emit changed();
        return true;
    }
    CartLine& held = m_lines[i];
    if (quantity > held.product.stock)
        return false;
    held.quantity = quantity;
    _repriceLine(held);
    emit changed();
    return true;
}

void CartProvider::setDiscount(double amount)
{
    m_discount = amount;
    emit changed();
}

void CartProvider::setCustomer(std::optional<Customer> customer, bool allowWholesaleSwitch)
{
    m_customer = std::move(customer);
    if (m_customer && m_customer->isWholesale && !m_wholesale && allowWholesaleSwitch) {
        setWholesale(true);
        return;
    }
    emit changed();
}

void CartProvider::setWholesale(bool wholesale)
{
    m_wholesale = wholesale;
    for (CartLine& line : m_lines)
        _repriceLine(line);
    emit changed();
}

void CartProvider::clear()
{
    m_lines.clear();
    m_customer.reset();
    m_discount = 0;
    m_wholesale = false;
    emit changed();
}

double CartProvider::grossTotal() const
{
    double sum = 0.0;
    for (const CartLine& line : m_lines)
        sum += line.quantity * line.unitPrice;
    return sum;
}

double CartProvider::total() const
{
    const double net = grossTotal() - m_discount;
    return net > 0 ? net : 0.0;
}

CartTaxBreakdown CartProvider::taxBreakdown(double total, double taxRate, bool pricesIncludeTax)
{
    CartTaxBreakdown b;
    if (pricesIncludeTax) {
        b.base = total / (1 + taxRate / 100);
        b.tax = total - b.base;
        b.grandTotal = total;
    } else {
        b.base = total;
        b.tax = taxRate * b.base / 100;
        b.grandTotal = b.base + b.tax;
    }
    return b;
}

CartTaxBreakdown CartProvider::taxBreakdown(double taxRate, bool pricesIncludeTax) const
{
    return taxBreakdown(total(), taxRate, pricesIncludeTax);
}
