#pragma once

#include "data/records/branch.h"
#include "data/records/category.h"
#include "data/records/company.h"
#include "data/records/product.h"
#include "data/records/supplier.h"
#include "data/records/user.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// Rows for catalogue tests, written with plain SQL so that a test does not
// depend on the repository it checks. Needs an open database (OpenDatabase).
namespace ProductsFixture {

// A company "Bodega Central" (id "c1") with two branches: "b1" the main
// branch "Principal", "b2" "Norte" (code "S02").
// adjust may change the company (permissions) before it is stored.
Company seedCompany(const QString& companyId = QStringLiteral("c1"), const std::function<void(Company&)>& adjust = {});
Branch mainBranch(const QString& companyId = QStringLiteral("c1"));
User seedUser(const QString& companyId, const QString& role, const QString& id = {});

Category addCategory(const QString& name, const QString& companyId = QStringLiteral("c1"));
Supplier addSupplier(const QString& name, const QString& companyId = QStringLiteral("c1"));

// A product with stock in branch "b1" (no stock row when stock is 0).
Product addProduct(const QString& name, const QString& barcode, double salePrice, double stock = 0,
                   double minStock = 0, bool active = true, std::optional<QString> categoryId = std::nullopt,
                   const QString& companyId = QStringLiteral("c1"));
void setStock(const QString& productId, const QString& branchId, double stock,
              const QString& companyId = QStringLiteral("c1"));

// Stores the session preferences, so that an AuthProvider made afterwards
// restores this user in this branch.
void rememberSession(const QString& companyId, const QString& userId, const QString& branchId = QStringLiteral("b1"));

// Reads one product row as stored (stock column of products).
std::optional<Product> storedProduct(const QString& id);
int queued(const QString& entity, const QString& entityId);
int count(const QString& sql, const QVariantList& args = {});

// Inserts a row with updated_at now; column names are the record's own.
void insertRow(const QString& table, QVariantMap row);

} // namespace ProductsFixture
