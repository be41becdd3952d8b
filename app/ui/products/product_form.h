#pragma once

#include "core/cents.h"
#include "data/records/product.h"

#include <QString>
#include <optional>

// The rules of the product dialog, apart from its widgets: how typed numbers
// are read, which values are refused, and which fields a user's rights let
// the dialog write into the product.
namespace ProductForm {

// A typed number with "," read as the decimal mark; none when the text is
// not a finite number.
std::optional<double> readNumber(const QString& text);
// The same with anything that is not a number read as 0.
double _parse(const QString& text);
// A typed amount of money ("," or "." as the mark) rounded to cents; none
// when it is not an amount. Prices are read with it: 0.555 is 0.56.
std::optional<Cents> readAmount(const QString& text);

// "" when valid, else the message shown under the field.
QString nameError(const QString& name);
QString salePriceError(const QString& salePrice);
QString wholesaleError(const QString& wholesalePrice, const QString& salePrice);

// The texts and choices of the form.
struct Input {
    QString name;
    QString barcode;
    QString sku;
    QString description;
    QString cost;
    QString salePrice;
    QString wholesalePrice;
    QString wholesaleQty;
    QString initialStock;
    QString minStock;
    QString scaleCode;
    bool soldByWeight = false;
    std::optional<QString> categoryId;
    std::optional<QString> supplierId;
    bool active = true;
    // "", "gravado", "exonerado", "inafecto" (Product::taxType).
    QString taxType;
    // false: "No controlar stock".
    bool stockControl = true;
};

// What the signed-in user may see and change.
struct Rights {
    bool isAdmin = false;
    bool mayViewCost = false;
    bool mayViewWholesale = false;
    bool mayAdjustStock = false;
};

// The product to save: the edited product (or a new one with a fresh id for
// the company) with the form's values; fields the user may not see keep
// their stored values.
Product build(const std::optional<Product>& existing, const QString& companyId, const Input& input,
              const Rights& rights);

} // namespace ProductForm
