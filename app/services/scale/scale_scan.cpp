/*
 * Turns a scanned code into a product and a quantity to sell, using the company's label settings.
 * The label is parsed first, then the product is looked up and must be sold by weight, and last
 * the weight or price becomes a quantity. A refusal sets the error text and leaves the product
 * empty.
 */
#include "services/scale/scale_scan.h"

#include "core/cents.h"
#include "data/product_repo.h"

ScaleLabelSettings ScaleScan::settingsOf(const Company& company)
{
    ScaleLabelSettings s;
    s.prefixes = ScaleLabelSettings::prefixesFromText(company.scalePrefixes);
    s.codeDigits = ScaleLabelSettings::boundedCodeDigits(static_cast<int>(company.scaleCodeDigits));
    s.carries = ScaleLabelSettings::carriesFromText(company.scaleCarries);
    return s;
}

QCoro::Task<ScaleScan> ScaleScan::resolve(const ProductRepo& products, ScaleLabelSettings settings, QString code)
{
    ScaleScan r;
    const ScaleBarcode label = ScaleBarcode::parse(code, settings);
    if (label.kind == ScaleBarcode::Kind::NotScale)
        co_return r;
    // Set before the checks below, so a faulty label is reported and not taken for an ordinary
    // code.
    r.isScaleLabel = true;
    if (label.kind == ScaleBarcode::Kind::BadCheckDigit) {
        r.error = QStringLiteral("Etiqueta de balanza no válida: el dígito de control no coincide");
        co_return r;
    }
    const std::optional<Product> found = co_await products.byScaleCode(label.productCode);
    if (!found) {
        r.error = QStringLiteral("No hay ningún producto con el código de balanza ") + label.productCode;
        co_return r;
    }
    if (!found->soldByWeight) {
        r.error = QStringLiteral("\"") + found->name + QStringLiteral("\" no se vende por peso");
        co_return r;
    }
    if (label.kind == ScaleBarcode::Kind::Weight) {
        // 1250 grams give 1.25.
        r.quantity = static_cast<double>(label.grams) / 1000.0;
    } else {
        const qint64 unitCents = Cents::orZero(found->salePrice).cents();
        if (unitCents <= 0) {
            r.error = QStringLiteral("\"") + found->name + QStringLiteral("\" no tiene precio de venta");
            co_return r;
        }
        r.quantity = ScaleBarcode::quantityForPrice(label.cents, unitCents);
    }
    // Also catches a price that rounds to nothing: 1 cent at 3000 a unit gives 0 thousandths.
    if (r.quantity <= 0) {
        r.error = QStringLiteral("La etiqueta de balanza no indica cantidad");
        co_return r;
    }
    r.product = found;
    co_return r;
}
