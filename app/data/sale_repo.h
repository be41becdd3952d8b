#pragma once

#include "data/records/branch.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "data/records/user.h"
#include "data/records/cart_line.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Every read and write of sales and sale_items of one company.
class SaleRepo {
public:
    // At most this many sales in a history list.
    static constexpr int historyLimit = 200;

    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    explicit SaleRepo(QString companyId);

    // Records the cart as a sale in one transaction: the next receipt number
    // of the company, the sale, its items, the branch stock, the "venta"
    // movements and every sync-queue row. Throws ArgumentError
    // "La venta no tiene productos." for no lines, before any write.
    QCoro::Task<Sale> createSale(Branch branch, std::optional<Customer> customer, QList<CartLine> lines,
                                 QString paymentMethod, QString priceType, double amountPaid, double discount,
                                 double taxRate, bool pricesIncludeTax, User user) const;
    // Marks the sale "anulada" and gives its units back to the branch where it
    // was sold ("anulacion" movements). Its number is never given again.
    QCoro::Task<void> voidSale(Sale sale) const;
    // The 200 newest sales (any status, no items) in the range, optionally
    // matching a customer name or "series-number" without zeros.
    QCoro::Task<QList<Sale>> history(std::optional<QDateTime> start = std::nullopt, QString search = {},
                                     std::optional<QDateTime> end = std::nullopt) const;
    // The sale with its items loaded.
    QCoro::Task<Sale> withItems(Sale sale) const;

    // The value written with exactly two decimals (correctly rounded from the
    // exact double, halves away from zero) and read back.
    static double roundToCents(double value);

private:
    QString m_companyId;
};
