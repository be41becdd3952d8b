/*
 * Turns the texts typed in the product form into a Product and decides which of them are refused.
 * The error functions return a message or an empty string. build checks nothing itself: a price or
 * quantity that cannot be read becomes 0, so bad input is refused only if the error functions run
 * first. Prices pass through whole cents; quantities keep their fractions.
 */
#include "ui/products/product_form.h"

#include "core/decimal_text.h"

#include <QUuid>
#include <cmath>

namespace ProductForm {

std::optional<double> readNumber(const QString& text)
{
    return parseDecimalText(text);
}

double _parse(const QString& text)
{
    return readNumber(text).value_or(0.0);
}

std::optional<Cents> readAmount(const QString& text)
{
    return Cents::parse(text);
}

namespace {

// A typed price as whole cents, 0 when it is not an amount.
double amountOrZero(const QString& text)
{
    return readAmount(text).value_or(Cents()).toDouble();
}

} // namespace

QString nameError(const QString& name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Ingresa el nombre") : QString();
}

QString salePriceError(const QString& salePrice)
{
    const std::optional<Cents> price = readAmount(salePrice);
    return price && *price > Cents() ? QString() : QStringLiteral("Precio inválido");
}

QString wholesaleError(const QString& wholesalePrice, const QString& salePrice)
{
    // No wholesale price is a valid answer; build then stores 0, which the product list shows as
    // none.
    if (wholesalePrice.trimmed().isEmpty())
        return {};
    const std::optional<Cents> wholesale = readAmount(wholesalePrice);
    if (!wholesale || wholesale->isNegative())
        return QStringLiteral("Precio inválido");
    // Both sides are compared in cents, so 9.999 against 10 is refused because both are 10.00. An
    // unreadable sale price is left to salePriceError.
    const std::optional<Cents> sale = readAmount(salePrice);
    if (sale && *wholesale >= *sale)
        return QStringLiteral("Debe ser menor al precio público");
    return {};
}

Product build(const std::optional<Product>& existing, const QString& companyId, const Input& input,
              const Rights& rights)
{
    Product p;
    if (existing) {
        // The copy carries over the stock and whatever the rights below leave unwritten.
        p = *existing;
    } else {
        p.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        p.companyId = companyId;
        p.active = true;
    }
    p.name = input.name.trimmed();
    p.sku = input.sku.trimmed();
    p.description = input.description.trimmed();
    p.barcode = input.barcode.trimmed();
    p.salePrice = amountOrZero(input.salePrice);
    p.minStock = _parse(input.minStock);
    p.categoryId = input.categoryId;
    p.active = input.active;
    p.taxType = input.taxType;
    p.stockControl = input.stockControl;
    p.scaleCode = input.scaleCode.trimmed();
    p.soldByWeight = input.soldByWeight;
    if (rights.mayViewWholesale) {
        p.wholesalePrice = amountOrZero(input.wholesalePrice);
        p.wholesaleMinQty = _parse(input.wholesaleQty);
    }
    if (rights.mayViewCost)
        p.costPrice = amountOrZero(input.cost);
    if (rights.isAdmin)
        p.supplierId = input.supplierId;
    // An edit ignores initialStock and keeps the stored stock.
    if (!existing)
        p.stock = rights.mayAdjustStock ? _parse(input.initialStock) : 0.0;
    return p;
}

} // namespace ProductForm
