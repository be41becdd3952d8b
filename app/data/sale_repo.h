#pragma once

#include "data/records/branch.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "data/records/user.h"
#include "data/records/cart_line.h"
#include "core/payment_split.h"
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;
class SqlExecutor;

// Every read and write of sales and sale_items of one company.
class SaleRepo {
public:
    // At most this many sales in a history list.
    static constexpr int historyLimit = 200;

    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open. With the id of the signed-in user, voids and the
    // history answer what that user may do (a seller as the company's
    // permissions allow); without it they act for the program itself.
    SaleRepo(AppDatabase& db, QString companyId, QString actingUserId = {});

    // Records the cart as a sale in one transaction: the next receipt number
    // of this computer's own series for the company (DeviceSettings), the sale, its items, the branch stock, the
    // "venta" movements and every sync-queue row. Amounts are whole cents: each line is quantity x unit price rounded
    // once, and the figures are those of SaleAmounts (the discount stored is the one taken, at most the lines' worth).
    // A line's own discount (an amount, or a percent of the line) comes off that line before the tax bases are split:
    // the item keeps it, and its total is what the line cost after it. Throws ArgumentError before any write for no
    // lines ("La venta no tiene productos."), a quantity not above 0, a price, discount or amount paid that is negative
    // or not finite, a tax rate outside 0..100, and a branch, product or customer that is not of the company. A
    // customer without id is recorded by name and document only. The user
    // must be an active user of the company; a seller's discounts (the
    // lines' and the sale's together, out of the lines' worth before them)
    // may not go above the company's limit (StateError, nothing written). Products
    // whose stock is not controlled keep their stock and get no movement;
    // each item keeps the tax type of its product.
    //
    // Every payment is stored (sale_payments). With payments given (a split
    // between methods), they must cover the total, only cash gives change,
    // and the sale's payment method is that of the largest payment; the
    // amount paid is what was handed over. Without them the whole total is
    // one payment of paymentMethod. Whatever goes on the customer's account
    // ("Crédito (fiado)") needs a stored customer and stays within their
    // credit limit (StateError naming what is available, nothing written);
    // the sale's own payment method column then holds "Efectivo" when
    // nothing else was paid, the value older computers can read.
    QCoro::Task<Sale> createSale(Branch branch, std::optional<Customer> customer, QList<CartLine> lines,
                                 QString paymentMethod, QString priceType, double amountPaid, double discount,
                                 double taxRate, bool pricesIncludeTax, User user,
                                 QList<PaymentPart> payments = {}) const;
    // The payments of the sale; for an older sale without rows, its payment
    // method for the whole total.
    QCoro::Task<QList<PaymentSplit::Applied>> paymentsOf(Sale sale) const;
    // Marks the sale "anulada" and gives its units back to the branch where it
    // was sold ("anulacion" movements). Its number is never given again.
    // Refused (StateError, nothing written) for a seller whose company does
    // not let sellers void.
    // settle runs inside the same transaction (what else goes with the void,
    // such as the queued documents of the sale): either everything is
    // written or nothing.
    using Settle = std::function<void(SqlExecutor&)>;
    QCoro::Task<void> voidSale(Sale sale, Settle settle = {}) const;
    // The stored status of the company's sale ("emitida", "anulada"); none
    // when this computer has no such sale.
    QCoro::Task<std::optional<QString>> statusOf(QString saleId) const;
    // The 200 newest sales (any status, no items, with their payments) in
    // the range, optionally
    // matching a customer name or "series-number" without zeros. A seller
    // who may not see the others' sales gets only their own.
    QCoro::Task<QList<Sale>> history(std::optional<QDateTime> start = std::nullopt, QString search = {},
                                     std::optional<QDateTime> end = std::nullopt) const;
    // The sale with its items and payments loaded.
    QCoro::Task<Sale> withItems(Sale sale) const;

    // The decimal value of the double rounded to cents, halves away from
    // zero (2.675 gives 2.68); a value that is not finite comes back as is.
    static double roundToCents(double value);

private:
    AppDatabase& m_db;
    QString m_companyId;
    QString m_actingUserId;
};
