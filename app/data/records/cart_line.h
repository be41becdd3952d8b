#pragma once

#include "core/cents.h"
#include "core/errors.h"
#include "data/records/product.h"

// One product in the cart, as the cart holds it and the sales repository
// records it.
struct CartLine {
    // The product as loaded for the current branch; its stock field holds the
    // branch stock at the moment it was first added.
    Product product{};
    // Units in the cart, at least 1 while the line exists.
    double quantity{1.0};
    // Price per unit chosen by the cart's price rule, always whole cents.
    double unitPrice{0.0};
    // The unit price is the wholesale price and lower than the sale price
    // (the line shows the "Mayoreo" chip).
    bool atWholesale{false};

    // The unit price in cents; a value that is no amount counts as 0 here
    // (the sales repository refuses it).
    Cents unitCents() const { return Cents::tryFromDouble(unitPrice).value_or(Cents()); }
    // Quantity x unit price rounded to cents once: the line's amount
    // everywhere (cart, stored item, receipt). 0 when it cannot be had.
    Cents amount() const
    {
        try {
            return unitCents().times(quantity);
        } catch (const ArgumentError&) {
            return Cents();
        }
    }
    double lineTotal() const { return amount().toDouble(); }
};
