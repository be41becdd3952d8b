#pragma once

#include "data/records/product.h"

// One product in the cart, as the cart holds it and the sales repository
// records it.
struct CartLine {
    // The product as loaded for the current branch; its stock field holds the
    // branch stock at the moment it was first added.
    Product product{};
    // Units in the cart, at least 1 while the line exists.
    double quantity{1.0};
    // Price per unit chosen by the cart's price rule.
    double unitPrice{0.0};
    // The unit price is the wholesale price and lower than the sale price
    // (the line shows the "Mayoreo" chip).
    bool atWholesale{false};

    double lineTotal() const { return quantity * unitPrice; }
};
