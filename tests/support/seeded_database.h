#pragma once

#include "support/test_env.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// A product to seed: its stock is this branch's stock (a product_stocks row).
struct ProductSeed {
    QString name;
    QString barcode;
    double salePrice = 1.0;
    double stock = 10.0;
    double wholesalePrice = 0.0;
    double wholesaleMinQty = 0.0;
    double minStock = 0.0;
    QString sku = {};
    bool active = true;
};

struct CustomerSeed {
    QString name;
    QString docType = QStringLiteral("DNI");
    QString docNumber = {};
    QString address = {};
    bool isWholesale = false;
};

// A fresh data folder with an open database holding one shop: the company
// "Bodega Kalmora" (S/, IGV 18 % included, series NV01 from 1), its main
// branch "Tienda Centro", an administrator "admin" / "admin123" (Ana Admin)
// and a seller "vendedor" / "venta123" (Victor Vendedor), a few products with
// barcodes and stock and three customers. Rows are written with plain SQL so
// the fixture stands on the data layer alone.
class SeededDatabase : public OpenDatabase {
public:
    enum class Role { Admin, Seller };

    SeededDatabase();

    inline static const QString companyId = QStringLiteral("11111111-1111-4111-8111-111111111111");
    inline static const QString branchId = QStringLiteral("22222222-2222-4222-8222-222222222222");
    inline static const QString adminId = QStringLiteral("33333333-3333-4333-8333-333333333333");
    inline static const QString sellerId = QStringLiteral("44444444-4444-4444-8444-444444444444");

    // Seeded products (barcode, price, stock): arroz 7750001000011 4.50 50,
    // azucar 7750001000028 3.80 40 (mayor 3.50 desde 10), leche
    // 7750001000035 4.20 3 (minimo 5), aceite 7750001000042 10.90 0.
    QString arrozId, azucarId, lecheId, aceiteId;
    // Customers: Juan Perez (DNI 12345678), Comercial Andina SAC (RUC
    // 20100070970, Av. Los Olivos 123), Distribuidora Lima (RUC 20601234565,
    // mayorista).
    QString dniCustomerId, rucCustomerId, wholesaleCustomerId;

    QString addProduct(const ProductSeed& seed);
    QString addCustomer(const CustomerSeed& seed);
    // Writes the session preferences so that restoreSession signs the user in.
    void signIn(Role role);
    // Sets one column of the company row (a fixed column name of the test).
    void setCompanyColumn(const QString& column, const QVariant& value);

    // The branch stock of a product (0 without a row).
    double stockOf(const QString& productId);
    // The first column of the first row of a query.
    QVariant scalar(const QString& sql, const QVariantList& args = {});
};
