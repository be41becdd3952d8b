#pragma once

#include "data/records/branch.h"
#include "data/records/category.h"
#include "data/records/inventory_movement.h"
#include "data/records/product.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class AppDatabase;
class SqlExecutor;

// The stock of one product in one branch (see ProductRepo::stockByBranch).
struct BranchStock {
    Branch branch;
    double stock{0.0};
};

// What a catalogue list shows: the words of the search field (each must be
// found in the name, barcode or SKU), optionally one category, and only the
// active products where the list is the POS catalogue.
struct ProductFilter {
    QString query;
    std::optional<QString> categoryId;
    bool activeOnly = false;

    bool operator==(const ProductFilter&) const = default;
};

// Where a page of the catalogue starts: after the product with this
// ordering key (its name in Spanish order, SearchFold::sortSql) and row key,
// in the catalogue's order (that key, then row key).
struct ProductCursor {
    QString sortKey;
    qint64 rowKey = 0;
};

// One page of a catalogue list, and where the next one starts (none after
// the last page).
struct ProductPage {
    QList<Product> products;
    std::optional<ProductCursor> next;
};

// Products, categories, stock per branch and inventory movements of one
// company, seen from one branch: every product read carries that branch's
// stock in its stock field (0 without a stock row). Stateless; a screen makes
// one when it opens. Every write is one transaction with its sync-queue rows.
class ProductRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    ProductRepo(AppDatabase& db, QString companyId, QString branchId);

    const QString& companyId() const { return m_companyId; }
    const QString& branchId() const { return m_branchId; }

    // Non-deleted products (inactive ones included) whose name, barcode or SKU
    // matches every word of the query, optionally of one category, by name.
    // All of them: lists on screen read pages instead.
    QCoro::Task<QList<Product>> search(QString query = {}, std::optional<QString> categoryId = std::nullopt) const;
    // The products of search(filter.query, filter.categoryId), without the
    // inactive ones when filter.activeOnly, in the same order: at most limit
    // of them, from after the cursor (from the first without one). Read on
    // the read lane (ReadLane), so it never delays a barcode lookup.
    QCoro::Task<ProductPage> page(ProductFilter filter, std::optional<ProductCursor> after, int limit) const;
    // How many products the filter lists (on the read lane).
    QCoro::Task<int> count(ProductFilter filter) const;
    // The same counted no further than limit + 1 (a figure above limit means
    // "more than limit"): quick whatever the catalogue's size.
    QCoro::Task<int> countUpTo(ProductFilter filter, int limit) const;
    // The exact count on the counts lane (AppDatabase::counts()), for a list
    // that shows it once it is known. Asking for another stops this one: it
    // then gives nothing (nullopt), and a count never waits in front of a
    // page of a list.
    QCoro::Task<std::optional<int>> latestCount(ProductFilter filter) const;
    // The word search's index query for the words of a query: of every run
    // of three or more characters between LIKE's wildcards its first
    // trigram (and its last too when it is the only such run), each a
    // quoted term, joined by AND; empty when no word has such a run.
    static QString _indexQuery(const QString& query);
    // With at most this many rows found by the index, a list reads those
    // rows and sorts them; with more, it walks the catalogue's order and
    // reads only the rows the index found until its page is full.
    static constexpr int narrowPageRows = 3000;
    // The active product with exactly this barcode (trimmed), or none.
    QCoro::Task<std::optional<Product>> byBarcode(QString code) const;
    // The active product whose scale code is this one (leading zeros not
    // counted), or none.
    QCoro::Task<std::optional<Product>> byScaleCode(QString code) const;
    // Active products with a minimum stock whose branch stock is at or below
    // it, lowest stock first.
    QCoro::Task<QList<Product>> lowStock() const;
    // Inserts or replaces the product; a new product with a non-zero stock
    // field gets that stock in this branch and an "inicial" movement. Prices
    // are stored rounded to cents. Refuses (ArgumentError, nothing written)
    // an empty or overlong name or text, a negative or non-finite price or
    // minimum, a non-finite stock, a category, supplier or branch that is not
    // of the company and a product of another company.
    QCoro::Task<void> save(Product product, bool isNew) const;
    // Soft delete; stock rows and movements stay.
    QCoro::Task<void> remove(Product product) const;
    // Changes this branch's stock by change and writes an "ingreso" (change
    // >= 0) or "ajuste" movement with the note. Refuses a non-finite change
    // and a product or branch that is not of the company.
    QCoro::Task<void> adjustStock(Product product, QString note, double change) const;

    // Adds change to the stock row of (product, branch), creating it from 0
    // (or reviving a deleted one), enqueues it and returns the new stock.
    // Runs inside the caller's transaction.
    static double applyStockDelta(SqlExecutor& ex, const QString& branchId, const QString& companyId,
                                  const QString& productId, double change);
    // product id + ":" + branch id.
    static QString stockId(const QString& productId, const QString& branchId);

    // The 100 newest movements of the product in this branch.
    QCoro::Task<QList<InventoryMovement>> movementsOf(QString productId) const;
    // Every non-deleted branch of the company with its stock of the product,
    // the main branch first, then by name.
    QCoro::Task<QList<BranchStock>> stockByBranch(QString productId) const;

    QCoro::Task<QList<Category>> categories() const;
    // Creates a category with the trimmed name; refuses an empty or overlong
    // name (duplicates are allowed).
    QCoro::Task<Category> addCategory(QString name) const;
    // Sets category.name to the trimmed new name at once, then stores it.
    QCoro::Task<void> renameCategory(Category& category, const QString& newName) const;
    // Soft delete; the category's products are left without category.
    QCoro::Task<void> deleteCategory(Category category) const;
    QCoro::Task<int> categoryProductCount(QString categoryId) const;

    // The statement of byBarcode (its bound values: branch, company, code).
    static const QString& _barcodeLookupSql();
    // A joined row (p.* plus branch_stock) as a Product with the branch stock.
    static Product _fromJoinedRow(const ColumnRow& row);

private:
    AppDatabase& m_db;
    QCoro::Task<void> _storeCategoryName(QString categoryId, QString name) const;
    static void _insertMovement(SqlExecutor& ex, const QString& companyId, const QString& branchId,
                                const QString& note, const QString& productId, const QString& type,
                                double quantity, double stockAfter);

    QString m_companyId;
    QString m_branchId;
};
