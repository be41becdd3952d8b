/*
 * Maps a companies row, with the shop's settings and seller permissions, to a Company and back
 * through one column table. Reading starts from a default Company and overwrites what the row
 * holds, so the member initialisers in the header double as the defaults for missing or NULL
 * columns.
 */
#include "data/records/company.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

// The table is built once, on the first call, and then only read; C++ makes that first
// initialisation thread-safe, so calls from several threads can share it.
const RecordColumns<Company>& columns()
{
    using Need = RecordColumns<Company>::Need;
    // Only id and name are Required. The rest fall back one by one: a missing tax_rate gives 18
    // but a stored 0 stays 0, and a missing perm_seller_void_sales leaves the permission granted
    // while a missing perm_seller_open_drawer leaves it denied. Changing an initialiser therefore
    // changes how such rows read.
    static const RecordColumns<Company> table{
        {QStringLiteral("id"), &Company::id, Need::Required},
        {QStringLiteral("name"), &Company::name, Need::Required},
        {QStringLiteral("legal_name"), &Company::legalName},
        {QStringLiteral("ruc"), &Company::ruc},
        {QStringLiteral("address"), &Company::address},
        {QStringLiteral("phone"), &Company::phone},
        {QStringLiteral("email"), &Company::email},
        {QStringLiteral("logo"), &Company::logo},
        {QStringLiteral("perm_seller_adjust_stock"), &Company::permSellerAdjustStock},
        {QStringLiteral("perm_seller_view_cost"), &Company::permSellerViewCost},
        {QStringLiteral("perm_seller_view_wholesale"), &Company::permSellerViewWholesale},
        {QStringLiteral("perm_seller_wholesale_sales"), &Company::permSellerWholesaleSales},
        {QStringLiteral("perm_seller_manage_products"), &Company::permSellerManageProducts},
        {QStringLiteral("perm_seller_create_products"), &Company::permSellerCreateProducts},
        {QStringLiteral("perm_seller_create_categories"), &Company::permSellerCreateCategories},
        {QStringLiteral("perm_seller_max_discount"), &Company::permSellerMaxDiscount},
        {QStringLiteral("perm_seller_void_sales"), &Company::permSellerVoidSales},
        {QStringLiteral("perm_seller_view_others_sales"), &Company::permSellerViewOthersSales},
        {QStringLiteral("perm_seller_open_drawer"), &Company::permSellerOpenDrawer},
        {QStringLiteral("scale_prefixes"), &Company::scalePrefixes},
        {QStringLiteral("scale_code_digits"), &Company::scaleCodeDigits},
        {QStringLiteral("scale_carries"), &Company::scaleCarries},
        {QStringLiteral("perm_seller_cash_movements"), &Company::permSellerCashMovements},
        {QStringLiteral("cash_session_required"), &Company::cashSessionRequired},
        {QStringLiteral("currency_symbol"), &Company::currencySymbol},
        {QStringLiteral("tax_rate"), &Company::taxRate},
        {QStringLiteral("tax_name"), &Company::taxName},
        {QStringLiteral("prices_include_tax"), &Company::pricesIncludeTax},
        {QStringLiteral("receipt_series"), &Company::receiptSeries},
        {QStringLiteral("receipt_next_number"), &Company::receiptNextNumber},
        {QStringLiteral("receipt_footer"), &Company::receiptFooter},
        {QStringLiteral("printer_name"), &Company::printerName},
        {QStringLiteral("sync_url"), &Company::syncUrl},
        {QStringLiteral("sync_api_key"), &Company::syncApiKey},
        {QStringLiteral("sync_auto"), &Company::syncAuto},
        {QStringLiteral("last_pull_at"), &Company::lastPullAt},
    };
    return table;
}

} // namespace

Company Company::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Company Company::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

// Writes every column of the table, including the sync settings, the receipt counter and
// last_pull_at, so a caller that stores the whole map also puts back the counter as it was when
// the record was read.
QVariantMap Company::toMap() const
{
    return columns().write(*this);
}
