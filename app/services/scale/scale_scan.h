#pragma once

#include "data/records/company.h"
#include "data/records/product.h"
#include "services/scale/scale_barcode.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class ProductRepo;

// What a scanned code means when it is one of the shop's scale labels: the
// product and the quantity to add (a weight in kg, three decimals), or why
// nothing is added.
struct ScaleScan {
    bool isScaleLabel{false}; // false: an ordinary code, looked up as usual
    std::optional<Product> product{};
    double quantity{0.0};
    QString error{};

    static ScaleLabelSettings settingsOf(const Company& company);

    // The product is looked up by its scale code only when the label is
    // sound; a lookup that fails throws.
    static QCoro::Task<ScaleScan> resolve(const ProductRepo& products, ScaleLabelSettings settings, QString code);
};
