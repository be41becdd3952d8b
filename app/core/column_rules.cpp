/*
 * Decides from one table of rules whether a value may stand in a synchronised column, and words a
 * refusal in Spanish. Small constexpr builders make the rows, each filling in the limits its kind
 * needs. A caller takes a Rule from find, which hides columns newer than a given version, passes
 * it with a value to check, and turns the Fault into a sentence with faultText. check settles null
 * and leaves the rest to checkText or checkNumber. knownTo does for single values what since does
 * for columns. The tables are constant, so no call depends on an earlier one.
 */
#include "core/column_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ColumnRules {

namespace {

// The literal has no exact double and becomes 2^63, one above the largest signed 64-bit integer.
// As a rule's max it would therefore let a real of exactly 2^63 pass, which is why checkNumber
// tests that bound separately.
constexpr double maxInt64 = 9223372036854775807.0;

// A table with rules below also needs its name here, or isEntity denies it and maxColumns leaves
// it out. The size is written out: when a name is removed it must drop too, otherwise the array
// ends in an empty name that isEntity("") would accept.
constexpr std::array<std::string_view, 20> entityNames = {
    "companies",      "users",     "branches", "categories", "suppliers",          "products",
    "product_stocks", "customers", "sales",    "sale_items", "inventory_movements", "sale_returns",
    "sale_return_items", "sale_payments", "customer_payments", "cash_sessions", "cash_movements",
    "goods_receipts", "goods_receipt_items", "drawer_openings",
};

// Values are compared byte for byte, so "Admin" is not "admin".
constexpr std::array<std::string_view, 2> roles = {"admin", "vendedor"};
constexpr std::array<std::string_view, 2> saleStatuses = {"emitida", "anulada"};
constexpr std::array<std::string_view, 2> priceTypes = {"publico", "mayorista"};
// Used for sales.payment_method and customer_payments.method, where "Crédito (fiado)" is refused
// as notAllowed.
constexpr std::array<std::string_view, 5> paymentMethods = {"Efectivo", "Yape", "Plin", "Tarjeta", "Transferencia"};
// A sale's payments and a return's refund may also go on the customer's
// account.
constexpr std::array<std::string_view, 6> accountMethods = {"Efectivo",      "Yape", "Plin", "Tarjeta",
                                                            "Transferencia", "Crédito (fiado)"};
// A type added in a later schema step goes both here, so that check accepts it, and in
// laterValueList, so that knownTo answers false for older versions. "devolucion" and "compra"
// stand in both.
constexpr std::array<std::string_view, 7> movementTypes = {"inicial", "ingreso",    "ajuste", "venta",
                                                           "anulacion", "devolucion", "compra"};
constexpr std::array<std::string_view, 4> receiptDocTypes = {"factura", "boleta", "guia", "otro"};
// Values of a column that older programs refuse: rows holding them are not
// given to those programs.
constexpr LaterValue laterValueList[] = {
    {"inventory_movements", "type", "devolucion", 15},
    {"inventory_movements", "type", "compra", 18},
};
constexpr std::array<std::string_view, 2> cashSessionStatuses = {"abierta", "cerrada"};
// Typed in and out, and the cash of voids, cash refunds of returns and cash
// paid into customers' accounts.
constexpr std::array<std::string_view, 5> cashMovementKinds = {"ingreso", "retiro", "anulacion", "devolucion",
                                                               "cobro"};
// '' follows the company's rate.
constexpr std::array<std::string_view, 4> taxTypes = {"", "gravado", "exonerado", "inafecto"};
constexpr std::array<std::string_view, 2> scaleCarries = {"peso", "precio"};

// One constructor per kind; since is the schema step that added the column.
constexpr Rule key(std::string_view e, std::string_view c, std::string_view what, int since = 1,
                   bool required = true, bool nullable = false)
{
    // required and nullable are separate questions: required refuses blank text in checkText,
    // nullable lets null through in check.
    Rule r{e, c, Kind::id, since};
    r.required = required;
    r.nullable = nullable;
    r.maxChars = idChars;
    r.what = what;
    return r;
}

// A reference that may be empty or null.
constexpr Rule ref(std::string_view e, std::string_view c, std::string_view what, int since = 1, bool nullable = true)
{
    // With nullable false, as for sales.branch_id, the empty text is accepted but null is still
    // refused.
    return key(e, c, what, since, false, nullable);
}

// maxChars comes before since, unlike in key and name. A column of step 2 must therefore spell out
// nameChars, 2; passing the 2 alone would mean a limit of two characters and a column present
// since step 1.
constexpr Rule text(std::string_view e, std::string_view c, std::string_view what, std::size_t maxChars = nameChars,
                    int since = 1, bool required = false)
{
    Rule r{e, c, Kind::text, since};
    r.maxChars = maxChars;
    r.required = required;
    r.what = what;
    return r;
}

// Text that may not be blank, with since directly after the description because the length is
// fixed at nameChars.
constexpr Rule name(std::string_view e, std::string_view c, std::string_view what, int since = 1)
{
    return text(e, c, what, nameChars, since, true);
}

template <std::size_t N>
constexpr Rule choice(std::string_view e, std::string_view c, std::string_view what,
                      const std::array<std::string_view, N>& allowed, int since = 1)
{
    // Required, so a blank value is reported as empty ("Falta el rol.") before the allowed list is
    // looked at.
    Rule r = text(e, c, what, nameChars, since, true);
    r.allowed = allowed;
    return r;
}

// Allowed values among which the empty text is one.
template <std::size_t N>
constexpr Rule optionalChoice(std::string_view e, std::string_view c, std::string_view what,
                              const std::array<std::string_view, N>& allowed, int since = 1)
{
    // Not required, so "" gets past the blank test and is then found in the list. A text of spaces
    // gets past it too, but is not in the list and ends as notAllowed.
    Rule r = text(e, c, what, nameChars, since, false);
    r.allowed = allowed;
    return r;
}

// The common base of the numeric builders. Both bounds are inclusive, since checkNumber refuses
// only what is below min or above max, and they are doubles even for whole kinds.
constexpr Rule number(std::string_view e, std::string_view c, Kind kind, std::string_view what, double min,
                      double max, int since)
{
    Rule r{e, c, kind, since};
    r.min = min;
    r.max = max;
    r.what = what;
    return r;
}

// The whole-number test and the bounds together leave just 0 and 1: a real 0.5 is notWhole, 2 is
// tooLarge and -1 is tooSmall.
constexpr Rule flag(std::string_view e, std::string_view c, std::string_view what, int since = 1)
{
    return number(e, c, Kind::boolean, what, 0, 1, since);
}

// Bounds differ by column: companies.receipt_next_number may reach maxReceiptNumber + 1 while
// sales.number stops at maxReceiptNumber, so the counter can stand one past the last number a sale
// may carry.
constexpr Rule whole(std::string_view e, std::string_view c, std::string_view what, double min, double max,
                     int since = 1)
{
    return number(e, c, Kind::integer, what, min, max, since);
}

// Zero is accepted and anything below it is refused as tooSmall. The kind also makes checkNumber
// refuse a fraction.
constexpr Rule time(std::string_view e, std::string_view c, std::string_view what, int since = 1)
{
    return number(e, c, Kind::time, what, 0, maxInt64, since);
}

// Negative amounts are refused by the zero minimum, and the kind adds the test for whole cents.
// nullable is passed as true for customers.credit_limit and sale_items.unit_cost, where null is
// accepted and stays distinct from 0.
constexpr Rule money(std::string_view e, std::string_view c, std::string_view what, int since = 1,
                    bool nullable = false)
{
    Rule r = number(e, c, Kind::money, what, 0, maxMoney, since);
    r.nullable = nullable;
    return r;
}

// min decides the meaning. 0.001, the smallest step of three decimals, refuses zero on sold and
// returned lines; 0 allows it; -maxQuantity on inventory_movements allows movements in both
// directions. min has no default and stands before since.
constexpr Rule quantity(std::string_view e, std::string_view c, std::string_view what, double min,
                        int since = 1)
{
    return number(e, c, Kind::quantity, what, min, maxQuantity, since);
}

// May be negative down to -maxStock, unlike a quantity with a zero minimum, and checkNumber
// applies no decimal-step test to this kind.
constexpr Rule stock(std::string_view e, std::string_view c, std::string_view what, int since = 1)
{
    return number(e, c, Kind::stock, what, -maxStock, maxStock, since);
}

// Only the range is checked, not the number of decimals. The columns built with it are percentages
// from 0 to 100.
constexpr Rule real(std::string_view e, std::string_view c, std::string_view what, double min, double max,
                    int since = 1)
{
    return number(e, c, Kind::real, what, min, max, since);
}

// Every synchronised column but synced (which never leaves the computer).
// A column added by a schema step is one line with that step's number.
const Rule rules[] = {
    key("companies", "id", "el id de la empresa"),
    name("companies", "name", "el nombre de la empresa"),
    text("companies", "legal_name", "la razón social"),
    text("companies", "ruc", "el RUC"),
    text("companies", "address", "la dirección", longTextChars),
    text("companies", "phone", "el teléfono"),
    text("companies", "email", "el correo"),
    text("companies", "logo", "el logo", logoChars, 4),
    flag("companies", "perm_seller_adjust_stock", "el permiso de ajustar stock", 6),
    flag("companies", "perm_seller_view_cost", "el permiso de ver costos", 6),
    flag("companies", "perm_seller_view_wholesale", "el permiso de ver precios por mayor", 6),
    flag("companies", "perm_seller_wholesale_sales", "el permiso de vender por mayor", 6),
    flag("companies", "perm_seller_manage_products", "el permiso de gestionar productos", 7),
    flag("companies", "perm_seller_create_products", "el permiso de crear productos", 7),
    flag("companies", "perm_seller_create_categories", "el permiso de crear categorías", 7),
    text("companies", "currency_symbol", "el símbolo de moneda"),
    real("companies", "tax_rate", "la tasa del impuesto", 0, 100),
    text("companies", "tax_name", "el nombre del impuesto"),
    flag("companies", "prices_include_tax", "el indicador de precios con impuesto"),
    name("companies", "receipt_series", "la serie"),
    whole("companies", "receipt_next_number", "el próximo número", 1, double(maxReceiptNumber) + 1),
    text("companies", "receipt_footer", "el pie del comprobante", longTextChars),
    text("companies", "printer_name", "el nombre de la impresora"),
    text("companies", "sync_url", "la dirección de sincronización"),
    text("companies", "sync_api_key", "la clave de sincronización"),
    flag("companies", "sync_auto", "la sincronización automática"),
    time("companies", "last_pull_at", "la fecha de la última descarga"),
    time("companies", "updated_at", "la fecha de modificación"),
    flag("companies", "deleted", "la marca de borrado"),
    real("companies", "perm_seller_max_discount", "el descuento máximo", 0, 100, 12),
    flag("companies", "perm_seller_void_sales", "el permiso de anular ventas", 12),
    flag("companies", "perm_seller_view_others_sales", "el permiso de ver ventas de otros", 12),
    flag("companies", "perm_seller_open_drawer", "el permiso de abrir el cajón", 16),
    text("companies", "scale_prefixes", "los prefijos de balanza", nameChars, 14),
    whole("companies", "scale_code_digits", "los dígitos del código de balanza", 1, 8, 14),
    choice("companies", "scale_carries", "el contenido de la etiqueta de balanza", scaleCarries, 14),
    flag("companies", "perm_seller_cash_movements", "el permiso de ingresos y retiros de efectivo", 17),
    flag("companies", "cash_session_required", "la exigencia de caja abierta para vender", 17),

    key("users", "id", "el id del usuario"),
    key("users", "company_id", "la empresa del usuario"),
    name("users", "name", "el nombre del usuario"),
    name("users", "username", "el nombre de usuario"),
    name("users", "password_hash", "la contraseña cifrada"),
    name("users", "salt", "la sal de la contraseña"),
    choice("users", "role", "el rol", roles),
    flag("users", "active", "el estado activo"),
    time("users", "updated_at", "la fecha de modificación"),
    flag("users", "deleted", "la marca de borrado"),

    key("branches", "id", "el id de la sucursal", 3),
    key("branches", "company_id", "la empresa de la sucursal", 3),
    name("branches", "name", "el nombre de la sucursal", 3),
    text("branches", "code", "el código de la sucursal", nameChars, 3),
    text("branches", "address", "la dirección", longTextChars, 3),
    text("branches", "phone", "el teléfono", nameChars, 3),
    flag("branches", "is_main", "la marca de sucursal principal", 3),
    time("branches", "updated_at", "la fecha de modificación", 3),
    flag("branches", "deleted", "la marca de borrado", 3),

    key("categories", "id", "el id de la categoría"),
    key("categories", "company_id", "la empresa de la categoría"),
    name("categories", "name", "el nombre de la categoría"),
    time("categories", "updated_at", "la fecha de modificación"),
    flag("categories", "deleted", "la marca de borrado"),

    key("suppliers", "id", "el id del proveedor", 2),
    key("suppliers", "company_id", "la empresa del proveedor", 2),
    name("suppliers", "name", "el nombre del proveedor", 2),
    text("suppliers", "ruc", "el RUC", nameChars, 2),
    text("suppliers", "contact_name", "el nombre del contacto", nameChars, 2),
    text("suppliers", "phone", "el teléfono", nameChars, 2),
    text("suppliers", "email", "el correo", nameChars, 2),
    text("suppliers", "address", "la dirección", longTextChars, 2),
    text("suppliers", "notes", "las notas", longTextChars, 2),
    time("suppliers", "updated_at", "la fecha de modificación", 2),
    flag("suppliers", "deleted", "la marca de borrado", 2),

    key("products", "id", "el id del producto"),
    key("products", "company_id", "la empresa del producto"),
    ref("products", "category_id", "la categoría"),
    ref("products", "supplier_id", "el proveedor", 2),
    text("products", "barcode", "el código de barras"),
    text("products", "sku", "el SKU"),
    name("products", "name", "el nombre del producto"),
    text("products", "description", "la descripción", longTextChars),
    money("products", "cost_price", "el precio de costo"),
    money("products", "sale_price", "el precio de venta"),
    money("products", "wholesale_price", "el precio por mayor", 5),
    quantity("products", "wholesale_min_qty", "la cantidad mínima por mayor", 0, 5),
    stock("products", "stock", "el stock"),
    quantity("products", "min_stock", "el stock mínimo", 0),
    flag("products", "active", "el estado activo"),
    time("products", "updated_at", "la fecha de modificación"),
    flag("products", "deleted", "la marca de borrado"),
    optionalChoice("products", "tax_type", "el tipo de IGV", taxTypes, 12),
    flag("products", "stock_control", "el control de stock", 12),
    text("products", "scale_code", "el código de balanza", 8, 14),
    flag("products", "sold_by_weight", "la venta por peso", 14),

    key("product_stocks", "id", "el id del stock", 3),
    key("product_stocks", "company_id", "la empresa del stock", 3),
    key("product_stocks", "product_id", "el producto del stock", 3),
    key("product_stocks", "branch_id", "la sucursal del stock", 3),
    stock("product_stocks", "stock", "el stock", 3),
    time("product_stocks", "updated_at", "la fecha de modificación", 3),
    flag("product_stocks", "deleted", "la marca de borrado", 3),

    key("customers", "id", "el id del cliente"),
    key("customers", "company_id", "la empresa del cliente"),
    text("customers", "doc_type", "el tipo de documento"),
    text("customers", "doc_number", "el número de documento"),
    flag("customers", "is_wholesale", "la marca de cliente mayorista", 5),
    name("customers", "name", "el nombre del cliente"),
    text("customers", "phone", "el teléfono"),
    text("customers", "email", "el correo"),
    text("customers", "address", "la dirección", longTextChars),
    time("customers", "updated_at", "la fecha de modificación"),
    flag("customers", "deleted", "la marca de borrado"),
    money("customers", "credit_limit", "el límite de crédito", 15, true),

    key("sales", "id", "el id de la venta"),
    key("sales", "company_id", "la empresa de la venta"),
    key("sales", "user_id", "el vendedor de la venta"),
    text("sales", "user_name", "el nombre del vendedor"),
    ref("sales", "customer_id", "el cliente de la venta"),
    text("sales", "customer_name", "el nombre del cliente"),
    text("sales", "customer_doc", "el documento del cliente"),
    ref("sales", "branch_id", "la sucursal de la venta", 3, false),
    text("sales", "branch_name", "el nombre de la sucursal", nameChars, 3),
    name("sales", "series", "la serie"),
    whole("sales", "number", "el número de la venta", 1, double(maxReceiptNumber)),
    time("sales", "date", "la fecha de la venta"),
    money("sales", "subtotal", "el subtotal"),
    money("sales", "tax", "el impuesto"),
    money("sales", "discount", "el descuento"),
    money("sales", "total", "el total"),
    choice("sales", "price_type", "el tipo de precio", priceTypes, 5),
    choice("sales", "payment_method", "el método de pago", paymentMethods),
    money("sales", "amount_paid", "el monto pagado"),
    money("sales", "change_given", "el vuelto"),
    choice("sales", "status", "el estado de la venta", saleStatuses),
    real("sales", "tax_rate", "la tasa del impuesto de la venta", 0, 100, 11),
    flag("sales", "prices_include_tax", "el indicador de precios con impuesto de la venta", 11),
    time("sales", "updated_at", "la fecha de modificación"),
    flag("sales", "deleted", "la marca de borrado"),
    money("sales", "returned_total", "el monto devuelto", 15),
    ref("sales", "cash_session_id", "la caja de la venta", 17, false),

    key("sale_items", "id", "el id de la línea"),
    key("sale_items", "company_id", "la empresa de la línea"),
    key("sale_items", "sale_id", "la venta de la línea"),
    key("sale_items", "product_id", "el producto de la línea"),
    text("sale_items", "product_name", "el nombre del producto"),
    text("sale_items", "barcode", "el código de barras"),
    quantity("sale_items", "quantity", "la cantidad", 0.001),
    money("sale_items", "unit_price", "el precio unitario"),
    money("sale_items", "total", "el total de la línea"),
    time("sale_items", "updated_at", "la fecha de modificación"),
    flag("sale_items", "deleted", "la marca de borrado"),
    optionalChoice("sale_items", "tax_type", "el tipo de IGV", taxTypes, 12),
    money("sale_items", "discount", "el descuento de la línea", 20),
    money("sale_items", "unit_cost", "el costo unitario de la línea", 22, true),

    key("inventory_movements", "id", "el id del movimiento"),
    key("inventory_movements", "company_id", "la empresa del movimiento"),
    key("inventory_movements", "product_id", "el producto del movimiento"),
    ref("inventory_movements", "branch_id", "la sucursal del movimiento", 3, false),
    choice("inventory_movements", "type", "el tipo de movimiento", movementTypes),
    quantity("inventory_movements", "quantity", "la cantidad", -maxQuantity),
    stock("inventory_movements", "stock_after", "el stock resultante"),
    text("inventory_movements", "reference", "la referencia"),
    text("inventory_movements", "note", "la nota", longTextChars),
    time("inventory_movements", "date", "la fecha del movimiento"),
    time("inventory_movements", "updated_at", "la fecha de modificación"),
    flag("inventory_movements", "deleted", "la marca de borrado"),

    key("sale_returns", "id", "el id de la devolución", 15),
    key("sale_returns", "company_id", "la empresa de la devolución", 15),
    key("sale_returns", "sale_id", "la venta de la devolución", 15),
    ref("sale_returns", "branch_id", "la sucursal de la devolución", 15, false),
    key("sale_returns", "user_id", "el usuario de la devolución", 15),
    text("sale_returns", "user_name", "el nombre del usuario", nameChars, 15),
    time("sale_returns", "date", "la fecha de la devolución", 15),
    money("sale_returns", "total", "el monto devuelto", 15),
    choice("sale_returns", "refund_method", "la forma de reembolso", accountMethods, 15),
    text("sale_returns", "reason", "el motivo", longTextChars, 15),
    time("sale_returns", "updated_at", "la fecha de modificación", 15),
    flag("sale_returns", "deleted", "la marca de borrado", 15),

    key("sale_return_items", "id", "el id de la línea devuelta", 15),
    key("sale_return_items", "company_id", "la empresa de la línea devuelta", 15),
    key("sale_return_items", "return_id", "la devolución de la línea", 15),
    key("sale_return_items", "sale_id", "la venta de la línea devuelta", 15),
    key("sale_return_items", "sale_item_id", "la línea vendida", 15),
    key("sale_return_items", "product_id", "el producto devuelto", 15),
    name("sale_return_items", "product_name", "el nombre del producto", 15),
    quantity("sale_return_items", "quantity", "la cantidad devuelta", 0.001, 15),
    money("sale_return_items", "unit_price", "el precio unitario", 15),
    money("sale_return_items", "total", "el total de la línea devuelta", 15),
    time("sale_return_items", "updated_at", "la fecha de modificación", 15),
    flag("sale_return_items", "deleted", "la marca de borrado", 15),

    key("sale_payments", "id", "el id del pago", 15),
    key("sale_payments", "company_id", "la empresa del pago", 15),
    key("sale_payments", "sale_id", "la venta del pago", 15),
    ref("sale_payments", "customer_id", "el cliente del pago", 15),
    choice("sale_payments", "method", "el método de pago", accountMethods, 15),
    money("sale_payments", "amount", "el monto del pago", 15),
    money("sale_payments", "tendered", "el monto recibido", 15),
    time("sale_payments", "date", "la fecha del pago", 15),
    time("sale_payments", "updated_at", "la fecha de modificación", 15),
    flag("sale_payments", "deleted", "la marca de borrado", 15),

    key("customer_payments", "id", "el id del pago", 15),
    key("customer_payments", "company_id", "la empresa del pago", 15),
    key("customer_payments", "customer_id", "el cliente del pago", 15),
    ref("customer_payments", "branch_id", "la sucursal del pago", 15, false),
    key("customer_payments", "user_id", "el usuario del pago", 15),
    text("customer_payments", "user_name", "el nombre del usuario", nameChars, 15),
    time("customer_payments", "date", "la fecha del pago", 15),
    money("customer_payments", "amount", "el monto del pago", 15),
    choice("customer_payments", "method", "el método de pago", paymentMethods, 15),
    text("customer_payments", "note", "la nota", longTextChars, 15),
    time("customer_payments", "updated_at", "la fecha de modificación", 15),
    flag("customer_payments", "deleted", "la marca de borrado", 15),

    key("cash_sessions", "id", "el id de la caja", 17),
    key("cash_sessions", "company_id", "la empresa de la caja", 17),
    key("cash_sessions", "branch_id", "la sucursal de la caja", 17),
    text("cash_sessions", "branch_name", "el nombre de la sucursal", nameChars, 17),
    key("cash_sessions", "computer_id", "el computador de la caja", 17),
    text("cash_sessions", "computer_name", "el nombre del computador", nameChars, 17),
    key("cash_sessions", "user_id", "el usuario de la caja", 17),
    text("cash_sessions", "user_name", "el nombre del usuario", nameChars, 17),
    choice("cash_sessions", "status", "el estado de la caja", cashSessionStatuses, 17),
    time("cash_sessions", "opened_at", "la fecha de apertura", 17),
    money("cash_sessions", "opening_float", "el fondo inicial", 17),
    text("cash_sessions", "opening_counts", "el conteo de apertura", nameChars, 17),
    time("cash_sessions", "closed_at", "la fecha de cierre", 17),
    ref("cash_sessions", "closed_by_id", "quien cerró la caja", 17, false),
    text("cash_sessions", "closed_by_name", "el nombre de quien cerró la caja", nameChars, 17),
    money("cash_sessions", "counted_cash", "el efectivo contado", 17),
    text("cash_sessions", "counted_counts", "el conteo de cierre", nameChars, 17),
    money("cash_sessions", "expected_cash", "el efectivo esperado", 17),
    text("cash_sessions", "summary", "el resumen de la caja", 4000, 17),
    time("cash_sessions", "updated_at", "la fecha de modificación", 17),
    flag("cash_sessions", "deleted", "la marca de borrado", 17),

    key("cash_movements", "id", "el id del movimiento de caja", 17),
    key("cash_movements", "company_id", "la empresa del movimiento de caja", 17),
    key("cash_movements", "session_id", "la caja del movimiento", 17),
    choice("cash_movements", "kind", "el tipo de movimiento de caja", cashMovementKinds, 17),
    money("cash_movements", "amount", "el monto", 17),
    text("cash_movements", "reason", "el motivo", nameChars, 17),
    ref("cash_movements", "sale_id", "la venta del movimiento", 17, false),
    key("cash_movements", "user_id", "el usuario del movimiento", 17),
    text("cash_movements", "user_name", "el nombre del usuario", nameChars, 17),
    time("cash_movements", "date", "la fecha del movimiento", 17),
    time("cash_movements", "updated_at", "la fecha de modificación", 17),
    flag("cash_movements", "deleted", "la marca de borrado", 17),
    key("goods_receipts", "id", "el id del ingreso", 18),
    key("goods_receipts", "company_id", "la empresa del ingreso", 18),
    ref("goods_receipts", "branch_id", "la sucursal del ingreso", 18, false),
    key("goods_receipts", "supplier_id", "el proveedor del ingreso", 18),
    text("goods_receipts", "supplier_name", "el nombre del proveedor", nameChars, 18),
    choice("goods_receipts", "doc_type", "el tipo de documento", receiptDocTypes, 18),
    name("goods_receipts", "doc_number", "el número del documento", 18),
    time("goods_receipts", "doc_date", "la fecha del documento", 18),
    ref("goods_receipts", "user_id", "el usuario del ingreso", 18, false),
    text("goods_receipts", "user_name", "el nombre del usuario", nameChars, 18),
    money("goods_receipts", "total", "el total", 18),
    time("goods_receipts", "date", "la fecha del ingreso", 18),
    time("goods_receipts", "updated_at", "la fecha de modificación", 18),
    flag("goods_receipts", "deleted", "la marca de borrado", 18),
    key("goods_receipt_items", "id", "el id de la línea del ingreso", 18),
    key("goods_receipt_items", "company_id", "la empresa de la línea del ingreso", 18),
    key("goods_receipt_items", "receipt_id", "el ingreso de la línea", 18),
    key("goods_receipt_items", "product_id", "el producto de la línea", 18),
    text("goods_receipt_items", "product_name", "el nombre del producto", nameChars, 18),
    quantity("goods_receipt_items", "quantity", "la cantidad", 0, 18),
    money("goods_receipt_items", "unit_cost", "el costo unitario", 18),
    money("goods_receipt_items", "total", "el importe", 18),
    time("goods_receipt_items", "updated_at", "la fecha de modificación", 18),
    flag("goods_receipt_items", "deleted", "la marca de borrado", 18),
    // Kept on each computer from step 16, synchronised from 19 on.
    key("drawer_openings", "id", "el id de la apertura del cajón", 16),
    key("drawer_openings", "company_id", "la empresa de la apertura del cajón", 16),
    ref("drawer_openings", "branch_id", "la sucursal de la apertura del cajón", 16, false),
    key("drawer_openings", "user_id", "el usuario que abrió el cajón", 16),
    text("drawer_openings", "user_name", "el nombre del usuario", nameChars, 16),
    time("drawer_openings", "opened_at", "la fecha de la apertura del cajón", 16),
    time("drawer_openings", "updated_at", "la fecha de modificación", 19),
    flag("drawer_openings", "deleted", "la marca de borrado", 19),
};

// The empty text counts as blank, because all_of is true for an empty range. Only these six ASCII
// characters are blanks; a no-break space counts as content.
bool blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// x is a whole number of steps, allowing for the rounding of a double that
// was written as one (relative, about a thousand times a double's precision).
bool wholeSteps(double x)
{
    // 0.29 * 100 comes out as 28.999999999999996, which an exact comparison would refuse; it lies
    // far less than 1e-9 from 29 and passes. 12.5 is half a step away and fails. The fixed term
    // serves values near zero, where the relative one shrinks to almost nothing.
    return std::fabs(x - std::round(x)) <= 1e-9 + std::fabs(x) * 1e-12;
}

// Brings the three numeric types to one double and then tests in a fixed order: finite, whole,
// range, decimal step. The first failure is the one reported, so a value with several faults shows
// only the earliest.
Fault checkNumber(const Rule& rule, const Value& value)
{
    double d = 0;
    switch (value.type) {
    case Value::Type::integer:
        d = double(value.integer);
        break;
    case Value::Type::unsignedInteger:
        // Anything above 2^63 - 1 does not fit a signed 64-bit integer and is refused whatever the
        // rule's kind. Testing the integer before the conversion keeps the limit exact, which a
        // double could not do this high.
        if (value.unsignedInteger > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return Fault::tooLarge;
        d = double(value.unsignedInteger);
        break;
    case Value::Type::real:
        d = value.real;
        // Comparisons with NaN are false, so NaN would slip past both range tests below and a
        // stock or real rule would accept it.
        if (!std::isfinite(d))
            return Fault::notNumber;
        break;
    // A number sent as text is refused, not parsed. Null does not reach this point through check,
    // which answers it first.
    default:
        return Fault::notNumber;
    }
    // These kinds accept a real without a fraction, so 3.0 passes as 3 and 3.5 is notWhole. Values
    // that arrived as integers skip the block.
    const bool wholeKind = rule.kind == Kind::integer || rule.kind == Kind::time || rule.kind == Kind::boolean;
    if (wholeKind && value.type == Value::Type::real) {
        if (d != std::trunc(d))
            return Fault::notWhole;
        // 2^63 is the first double above every signed 64-bit integer.
        if (d >= 9223372036854775808.0)
            return Fault::tooLarge;
        // The lower test is strict where the upper one is not: -2^63 is itself a valid 64-bit
        // integer and an exact double, while 2^63 is already outside.
        if (d < -9223372036854775808.0)
            return Fault::tooSmall;
    }
    // The range comes before the step tests, so a quantity of 0.0005 under a minimum of 0.001 is
    // reported as tooSmall and not as tooFine.
    if (d < rule.min)
        return Fault::tooSmall;
    if (d > rule.max)
        return Fault::tooLarge;
    // 12.34 becomes 1234 and passes; 12.345 becomes 1234.5 and is notCents.
    if (rule.kind == Kind::money && !wholeSteps(d * 100))
        return Fault::notCents;
    // Three decimals at most: 0.125 becomes 125 and passes, 1.2345 becomes 1234.5 and is tooFine.
    if (rule.kind == Kind::quantity && !wholeSteps(d * 1000))
        return Fault::tooFine;
    return Fault::none;
}

// Tests run from type to content, and each relies on the ones before: the text is read only once
// the type is known, and the allowed list is consulted last, when more specific faults are ruled
// out.
Fault checkText(const Rule& rule, const Value& value)
{
    if (value.type != Value::Type::text)
        return Fault::notText;
    // A string_view knows its length, so it can carry a zero byte in the middle, which code
    // working with C strings would take for the end of the text.
    if (value.text.find('\0') != std::string_view::npos)
        return Fault::nul;
    if (rule.required && blank(value.text))
        return Fault::empty;
    // The limit is in UTF-16 units, the unit of QString::size, not in bytes: "ñ" takes two bytes
    // but counts as one.
    if (utf16Length(value.text) > rule.maxChars)
        return Fault::tooLong;
    // An empty list means that any text is allowed, so it must be tested first; otherwise every
    // free text would be refused.
    if (!rule.allowed.empty()
        && std::find(rule.allowed.begin(), rule.allowed.end(), value.text) == rule.allowed.end())
        return Fault::notAllowed;
    return Fault::none;
}

// Makes a rule's description fit to open a sentence: "el rol" becomes "El rol". Only an ASCII
// first letter is changed, since altering one byte of a longer UTF-8 sequence would spoil the
// character.
std::string capitalised(std::string_view what)
{
    std::string s(what);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

// Writes a limit without needless zeros: 5.0 gives "5", and 0.001 is first "0.001000" and then
// "0.001". The 1e15 bound keeps the cast to long long within range; larger whole values take the
// second path and come out without decimals too.
std::string numberText(double d)
{
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<long long>(d));
    std::string s = std::to_string(d);
    // std::to_string writes six decimals, so the loop stops at the decimal mark at the latest and
    // cannot eat zeros of the whole part.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

} // namespace

// The span points at a constant of the program, so it stays valid and need not be copied.
std::span<const std::string_view> entities()
{
    return entityNames;
}

bool isEntity(std::string_view entity)
{
    return std::find(entityNames.begin(), entityNames.end(), entity) != entityNames.end();
}

// Holds the columns of every schema step, grouped by table and not sorted by step. Code that deals
// with an older version has to compare since itself, as find does.
std::span<const Rule> all()
{
    return rules;
}

// The highest since in the table, at present 22 from sale_items.unit_cost. It is worked out once,
// on the first call, and follows the table by itself when a column is added. laterValueList is not
// consulted, so a step that brings only a new allowed value does not raise it.
int newestVersion()
{
    static const int newest = [] {
        int v = 1;
        for (const Rule& r : rules)
            v = std::max(v, r.since);
        return v;
    }();
    return newest;
}

// Looks a column up as a given version knows it: sales.cash_session_id is found for 17 and gives
// null for 16. Null therefore means either unknown or too new, and callers must test for it. The
// pointer leads into the constant table and needs no release.
const Rule* find(std::string_view entity, std::string_view column, int version)
{
    for (const Rule& r : rules) {
        // The first match settles the answer, so each pair of entity and column should have a
        // single row; a second one would never be reached.
        if (r.entity == entity && r.column == column)
            return r.since <= version ? &r : nullptr;
    }
    return nullptr;
}

std::span<const LaterValue> laterValues()
{
    return laterValueList;
}

// Tells whether a version already had this value: "compra" in inventory_movements.type is false
// for 17 and true for 18. Values that are not listed count as known to every version, even ones
// that check would refuse, so this does not replace check.
bool knownTo(std::string_view entity, std::string_view column, std::string_view text, int version)
{
    for (const LaterValue& v : laterValueList) {
        if (v.entity == entity && v.column == column && v.value == text)
            return v.since <= version;
    }
    return true;
}

// The width of the widest table, with the columns of all steps counted. That is companies, with
// 38. Like newestVersion, it is computed on the first call and then kept.
std::size_t maxColumns()
{
    static const std::size_t most = [] {
        std::size_t best = 0;
        // The template argument is needed because count_if returns a signed type while best is
        // unsigned, and std::max cannot deduce one type from the two.
        for (const std::string_view e : entityNames)
            best = std::max<std::size_t>(best, std::count_if(std::begin(rules), std::end(rules),
                                                             [e](const Rule& r) { return r.entity == e; }));
        return best;
    }();
    return most;
}

// The length limit of a text or id column, in the UTF-16 units checkText counts.
// products.scale_code gives 8; an unknown column or a numeric one such as sales.total throws, so a
// misspelt name shows up at once instead of yielding some default length.
int maxLength(std::string_view entity, std::string_view column)
{
    // Qualified because the string_view arguments would otherwise bring std::find into the
    // overload lookup as well. Asking for the newest version means no column is hidden for its
    // age.
    const Rule* rule = ColumnRules::find(entity, column, newestVersion());
    if (!rule || (rule->kind != Kind::text && rule->kind != Kind::id))
        throw std::out_of_range("no text column " + std::string(entity) + "." + std::string(column));
    return int(rule->maxChars);
}

// The entry point for testing one value. It tests against the rule alone and knows nothing of
// versions, which find and knownTo handle.
Fault check(const Rule& rule, const Value& value)
{
    // Null is answered here for every kind, so the two functions below can treat it as a wrong
    // type. required plays no part: an optional reference that is not nullable still gives
    // Fault::null.
    if (value.type == Value::Type::null)
        return rule.nullable ? Fault::none : Fault::null;
    if (rule.kind == Kind::id || rule.kind == Kind::text)
        return checkText(rule, value);
    return checkNumber(rule, value);
}

// Needs the same rule that check was given, since the limits and the allowed values in the
// sentence are read from it. Fault::none gives an empty text.
std::string faultText(const Rule& rule, Fault fault)
{
    const std::string what = capitalised(rule.what);
    switch (fault) {
    case Fault::none:
        return {};
    case Fault::null:
    // Null and blank read the same to a person, so they share one sentence. The description stands
    // mid-sentence here and keeps its small letter: "Falta el rol."
    case Fault::empty:
        return "Falta " + std::string(rule.what) + ".";
    case Fault::notText:
        return what + " debe ser un texto.";
    case Fault::notNumber:
        return what + " no es un número válido.";
    case Fault::notWhole:
        return what + " debe ser un número entero.";
    case Fault::tooSmall:
        // With a zero minimum the sentence speaks of zero in words; money, times and flags end
        // here.
        if (rule.min == 0)
            return what + " no puede ser menor que cero.";
        // A minimum of 0.001 stands for "more than zero", and is worded so instead of showing the
        // step. Other limits are printed, as in "no puede ser menor que 1."
        if (rule.kind == Kind::quantity && rule.min > 0)
            return what + " debe ser mayor que cero.";
        return what + " no puede ser menor que " + numberText(rule.min) + ".";
    // No limit is named, because this fault also arises from the 64-bit tests in checkNumber,
    // where the rule's max was not what refused the value.
    case Fault::tooLarge:
        return what + " es demasiado grande.";
    case Fault::tooLong:
        return what + " no puede tener más de " + std::to_string(rule.maxChars) + " caracteres.";
    case Fault::nul:
        return what + " no puede contener el carácter nulo.";
    case Fault::notAllowed: {
        std::string list;
        // For the roles this gives "admin, vendedor". The separator depends on what has been
        // gathered so far, so the leading empty value of taxTypes leaves no stray comma: "gravado,
        // exonerado, inafecto".
        for (const std::string_view a : rule.allowed)
            list += (list.empty() ? "" : ", ") + std::string(a);
        return what + " debe ser uno de: " + list + ".";
    }
    case Fault::notCents:
        return what + " no puede tener fracciones de céntimo.";
    case Fault::tooFine:
        return what + " no puede tener más de tres decimales.";
    }
    // Reached only by a value outside the cases above. Leaving out a default lets compilers that
    // check switches warn when a new Fault has no sentence.
    return what + " no es válido.";
}

// Gives the length the text would have as UTF-16, without converting it, by counting the bytes
// that start a character. Assumes valid UTF-8.
std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (const char ch : utf8) {
        // char may be signed, and then a byte such as 0xF0 would be negative and the >= comparison
        // below would never hold.
        const auto c = static_cast<unsigned char>(ch);
        // Continuation bytes have the form 10xxxxxx and add nothing. "ñ" is C3 B1 and counts 1; an
        // emoji such as F0 9F 98 80 counts 2.
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1; // a four-byte sequence is a surrogate pair
    }
    return units;
}

} // namespace ColumnRules
