#include "data/records/company.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
Company read(const Row& row)
{
    using namespace RowFields;
    Company r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.name = requiredText(row, QStringLiteral("name"));
    r.legalName = text(row, QStringLiteral("legal_name"), QString());
    r.ruc = text(row, QStringLiteral("ruc"), QString());
    r.address = text(row, QStringLiteral("address"), QString());
    r.phone = text(row, QStringLiteral("phone"), QString());
    r.email = text(row, QStringLiteral("email"), QString());
    r.logo = text(row, QStringLiteral("logo"), QString());
    r.permSellerAdjustStock = flag(row, QStringLiteral("perm_seller_adjust_stock"), false);
    r.permSellerViewCost = flag(row, QStringLiteral("perm_seller_view_cost"), false);
    r.permSellerViewWholesale = flag(row, QStringLiteral("perm_seller_view_wholesale"), true);
    r.permSellerWholesaleSales = flag(row, QStringLiteral("perm_seller_wholesale_sales"), true);
    r.permSellerManageProducts = flag(row, QStringLiteral("perm_seller_manage_products"), false);
    r.permSellerCreateProducts = flag(row, QStringLiteral("perm_seller_create_products"), false);
    r.permSellerCreateCategories = flag(row, QStringLiteral("perm_seller_create_categories"), false);
    r.permSellerMaxDiscount = real(row, QStringLiteral("perm_seller_max_discount"), 100.0);
    r.permSellerVoidSales = flag(row, QStringLiteral("perm_seller_void_sales"), true);
    r.permSellerViewOthersSales = flag(row, QStringLiteral("perm_seller_view_others_sales"), true);
    r.permSellerCashMovements = flag(row, QStringLiteral("perm_seller_cash_movements"), false);
    r.cashSessionRequired = flag(row, QStringLiteral("cash_session_required"), false);
    r.currencySymbol = text(row, QStringLiteral("currency_symbol"), QStringLiteral("S/"));
    r.taxRate = real(row, QStringLiteral("tax_rate"), 18.0);
    r.taxName = text(row, QStringLiteral("tax_name"), QStringLiteral("IGV"));
    r.pricesIncludeTax = flag(row, QStringLiteral("prices_include_tax"), true);
    r.receiptSeries = text(row, QStringLiteral("receipt_series"), QStringLiteral("NV01"));
    r.receiptNextNumber = whole(row, QStringLiteral("receipt_next_number"), 1);
    r.receiptFooter = text(row, QStringLiteral("receipt_footer"), QString());
    r.printerName = text(row, QStringLiteral("printer_name"), QString());
    r.syncUrl = text(row, QStringLiteral("sync_url"), QString());
    r.syncApiKey = text(row, QStringLiteral("sync_api_key"), QString());
    r.syncAuto = flag(row, QStringLiteral("sync_auto"), false);
    r.lastPullAt = whole(row, QStringLiteral("last_pull_at"), 0);
    return r;
}

} // namespace

Company Company::fromMap(const QVariantMap& row)
{
    return read(row);
}

Company Company::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap Company::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("legal_name"), legalName},
        {QStringLiteral("ruc"), ruc},
        {QStringLiteral("address"), address},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("email"), email},
        {QStringLiteral("logo"), logo},
        {QStringLiteral("perm_seller_adjust_stock"), permSellerAdjustStock ? 1 : 0},
        {QStringLiteral("perm_seller_view_cost"), permSellerViewCost ? 1 : 0},
        {QStringLiteral("perm_seller_view_wholesale"), permSellerViewWholesale ? 1 : 0},
        {QStringLiteral("perm_seller_wholesale_sales"), permSellerWholesaleSales ? 1 : 0},
        {QStringLiteral("perm_seller_manage_products"), permSellerManageProducts ? 1 : 0},
        {QStringLiteral("perm_seller_create_products"), permSellerCreateProducts ? 1 : 0},
        {QStringLiteral("perm_seller_create_categories"), permSellerCreateCategories ? 1 : 0},
        {QStringLiteral("perm_seller_max_discount"), permSellerMaxDiscount},
        {QStringLiteral("perm_seller_void_sales"), permSellerVoidSales ? 1 : 0},
        {QStringLiteral("perm_seller_view_others_sales"), permSellerViewOthersSales ? 1 : 0},
        {QStringLiteral("perm_seller_cash_movements"), permSellerCashMovements ? 1 : 0},
        {QStringLiteral("cash_session_required"), cashSessionRequired ? 1 : 0},
        {QStringLiteral("currency_symbol"), currencySymbol},
        {QStringLiteral("tax_rate"), taxRate},
        {QStringLiteral("tax_name"), taxName},
        {QStringLiteral("prices_include_tax"), pricesIncludeTax ? 1 : 0},
        {QStringLiteral("receipt_series"), receiptSeries},
        {QStringLiteral("receipt_next_number"), receiptNextNumber},
        {QStringLiteral("receipt_footer"), receiptFooter},
        {QStringLiteral("printer_name"), printerName},
        {QStringLiteral("sync_url"), syncUrl},
        {QStringLiteral("sync_api_key"), syncApiKey},
        {QStringLiteral("sync_auto"), syncAuto ? 1 : 0},
        {QStringLiteral("last_pull_at"), lastPullAt},
    });
}
