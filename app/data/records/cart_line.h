#pragma once

#include "core/cents.h"
#include "core/errors.h"
#include "data/records/product.h"

#include <algorithm>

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
    // The line's own discount: a percent of what the line is worth when
    // discountPercent is above 0 (it follows the quantity), otherwise an
    // amount. Never more than the line is worth.
    Cents discountAmount{};
    double discountPercent{0.0};

    // The unit price in cents; a value that is no amount counts as 0 here
    // (the sales repository refuses it).
    Cents unitCents() const { return Cents::tryFromDouble(unitPrice).value_or(Cents()); }
    // Quantity x unit price rounded to cents once: what the line is worth
    // before its discount. 0 when it cannot be had.
    Cents grossAmount() const
    {
        try {
            return unitCents().times(quantity);
        } catch (const ArgumentError&) {
            return Cents();
        }
    }
    // The discount taken off the line, in cents.
    Cents discountCents() const
    {
        const Cents gross = std::max(grossAmount(), Cents());
        Cents off = discountAmount;
        if (discountPercent > 0) {
            try {
                off = gross.percent(std::min(discountPercent, 100.0));
            } catch (const ArgumentError&) {
                off = Cents();
            }
        }
        return std::clamp(off, Cents(), gross);
    }
    bool hasDiscount() const { return discountCents() > Cents(); }
    // The line's amount after its discount: what the line costs everywhere
    // (cart, stored item, receipt, tax bases).
    Cents amount() const { return grossAmount() - discountCents(); }
    double lineTotal() const { return amount().toDouble(); }
};
