/*
 * Turns the rows of a spreadsheet into product writes in two stages. ImportMapping says which
 * column feeds which field; parseRow turns the cells into an ImportRow or refuses them with a
 * reason. check then compares the accepted rows with each other and with the catalogue, and marks
 * those that match a product as updates. run takes that list and writes it in one transaction. The
 * status and existingId set by check are what run acts on: a row straight from parseRow still says
 * create, so run would insert it even if the product exists.
 */
#include "data/product_import.h"

#include "core/cents.h"
#include "core/column_rules.h"
#include "core/decimal_text.h"
#include "core/errors.h"
#include "core/product_unit.h"
#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/read_lane.h"
#include "data/row_writer.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>
#include <cmath>

namespace {

using Field = ImportField;

// The key for comparing titles and category names: "Código de barras" gives "codigodebarras". A
// text with no ASCII letter or digit left, such as one in another alphabet, gives an empty key,
// which callers must handle.
QString folded(const QString& text)
{
    // Decomposing splits "ó" into "o" and a combining mark; the loop below drops the mark because
    // it is neither a letter nor a number. Without this step the whole letter would be lost by the
    // ASCII test.
    const QString d = text.normalized(QString::NormalizationForm_D).toLower();
    QString out;
    for (const QChar ch : d) {
        if (ch.isLetterOrNumber() && ch.unicode() < 128)
            out += ch;
    }
    return out;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The trimmed cell of a field, empty when the field has no column or the row is shorter than that
// column's position, so rows of uneven length need no padding.
QString cellOf(const QStringList& cells, const ImportMapping& mapping, Field field)
{
    const auto col = mapping.column(field);
    if (!col || *col < 0 || *col >= cells.size())
        return {};
    return cells.at(*col).trimmed();
}

// True only when the cell exists and holds more than blanks. parseRow uses it to tell "not given",
// which leaves the optional empty, from a given "0", which is stored as zero.
bool mapped(const QStringList& cells, const ImportMapping& mapping, Field field)
{
    const auto col = mapping.column(field);
    return col && *col >= 0 && *col < cells.size() && !cells.at(*col).trimmed().isEmpty();
}

// An amount written in a spreadsheet: "4.50", "4,50", "S/ 4.50".
std::optional<Cents> moneyOf(QString text)
{
    text = text.trimmed();
    // The longer "S/." comes before "S/", otherwise "S/. 4.50" would keep a leading point. Only
    // one symbol is removed.
    for (const QString& symbol : {QStringLiteral("S/."), QStringLiteral("S/"), QStringLiteral("$")}) {
        if (text.startsWith(symbol, Qt::CaseInsensitive)) {
            text = text.mid(symbol.size()).trimmed();
            break;
        }
    }
    const std::optional<Cents> c = Cents::parse(text);
    if (!c || c->isNegative())
        return std::nullopt;
    return c;
}

// A quantity: a finite number with at most three decimals.
std::optional<double> quantityOf(const QString& text)
{
    const std::optional<double> v = parseDecimalText(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    // Rounds to thousandths and compares with the input: 1.25 passes, while 1.2345 becomes 1.235,
    // differs by 0.0005 and is refused instead of being silently changed. The 1e-9 margin only
    // absorbs binary floating-point noise. Negative figures pass here, because parseRow refuses
    // them with a message of their own.
    const double rounded = std::round(*v * 1000.0) / 1000.0;
    if (std::fabs(rounded - *v) > 1e-9 || std::fabs(rounded) > ColumnRules::maxQuantity)
        return std::nullopt;
    return rounded;
}

// What check needs of a catalogue product found by one of its codes: its id to update, and the
// code it is filed under in the lookup tables.
struct Known {
    QString id;
    QString barcode;
    QString sku;
};

} // namespace

QString ImportMapping::fieldText(ImportField field)
{
    switch (field) {
    case Field::name:
        return QStringLiteral("Nombre");
    case Field::barcode:
        return QStringLiteral("Código de barras");
    case Field::sku:
        return QStringLiteral("SKU");
    case Field::category:
        return QStringLiteral("Categoría");
    case Field::price:
        return QStringLiteral("Precio de venta");
    case Field::cost:
        return QStringLiteral("Costo");
    case Field::stock:
        return QStringLiteral("Stock");
    case Field::minStock:
        return QStringLiteral("Stock mínimo");
    case Field::wholesalePrice:
        return QStringLiteral("Precio por mayor");
    case Field::wholesaleQty:
        return QStringLiteral("Cantidad por mayor");
    case Field::unit:
        return QStringLiteral("Unidad");
    }
    // Reached only by a value outside the enum; a new ImportField needs its case above and its
    // place in fields().
    return {};
}

QList<ImportField> ImportMapping::fields()
{
    return {Field::name,  Field::barcode, Field::sku,      Field::category,       Field::price,
            Field::cost,  Field::stock,   Field::minStock, Field::wholesalePrice, Field::wholesaleQty,
            Field::unit};
}

// A negative column number counts as no column, the same as a field missing from the hash.
std::optional<int> ImportMapping::column(ImportField field) const
{
    const auto it = columns.constFind(field);
    if (it == columns.cend() || *it < 0)
        return std::nullopt;
    return *it;
}

ImportMapping ImportMapping::guess(const QStringList& header)
{
    // Folded names (no accents, case, blanks or punctuation), the most
    // specific first so that "precio por mayor" is not taken for "precio".
    const QList<std::pair<Field, QStringList>> names = {
        {Field::wholesalePrice, {"preciopormayor", "preciomayor", "preciomayorista", "pmayor", "mayorista"}},
        {Field::wholesaleQty, {"cantidadpormayor", "cantidadmayor", "cantmayor", "mayordesde", "minimopormayor"}},
        {Field::minStock, {"stockminimo", "minimo", "stockmin", "minstock"}},
        {Field::barcode, {"codigodebarras", "codigobarras", "codbarras", "barcode", "ean", "ean13", "codigo"}},
        {Field::sku, {"sku", "codigointerno", "referencia", "ref"}},
        {Field::category, {"categoria", "familia", "rubro", "linea"}},
        {Field::price, {"precio", "preciodeventa", "precioventa", "pvp", "venta", "preciopublico"}},
        {Field::cost, {"costo", "preciodecosto", "preciocosto", "costounitario", "compra"}},
        {Field::stock, {"stock", "existencias", "cantidad", "stockinicial", "inventario"}},
        {Field::name, {"nombre", "producto", "descripcion", "articulo", "nombredelproducto"}},
        {Field::unit, {"unidad", "unidaddemedida", "unidadmedida", "udemedida", "um", "medida", "und"}},
    };
    ImportMapping mapping;
    // Columns already given to a field, so that one column never fills two.
    QSet<int> taken;
    for (const auto& [field, options] : names) {
        // The header is walked in file order, so with both "PVP" and "Precio" the leftmost column
        // wins, whatever the order of the names in the list.
        for (int i = 0; i < header.size(); ++i) {
            if (taken.contains(i))
                continue;
            // The whole folded title must equal a name; a part of it is not enough. "Cód. Barras"
            // gives "codbarras" and is found, but "Precio (S/)" gives "precios" and stays
            // unmapped.
            if (options.contains(folded(header.at(i)))) {
                mapping.columns.insert(field, i);
                taken.insert(i);
                break;
            }
        }
    }
    return mapping;
}

QString ImportRow::unitText() const
{
    if (status == Status::refused)
        return {};
    if (soldByWeight)
        return ProductUnit::text(*soldByWeight);
    // The file gave no unit. A row still marked create shows the default "und"; once check has
    // made it an update, the product keeps its own unit and nothing is shown.
    return status == Status::create ? ProductUnit::text(false) : QString();
}

QString ImportRow::statusText() const
{
    switch (status) {
    case Status::create:
        return QStringLiteral("nuevo");
    case Status::update:
        return QStringLiteral("actualiza");
    case Status::refused:
        return reason;
    }
    return {};
}

// Checks run in a fixed order (name, texts, amounts, quantities, unit) and the first failure ends
// the row, so the reason names one problem even if there are several. An accepted row leaves with
// status create, which is provisional until check has looked at the catalogue.
ImportRow ProductImport::parseRow(const QStringList& cells, const ImportMapping& mapping, int line)
{
    ImportRow row;
    row.line = line;
    // Returns a copy of the row as filled so far, so a refused row still carries the fields read
    // before the failure.
    auto refuse = [&row](const QString& reason) {
        row.status = ImportRow::Status::refused;
        row.reason = reason;
        return row;
    };
    // The name is required for updates too, since run overwrites the product's name with it; a row
    // with just a barcode and a price is refused.
    if (cellOf(cells, mapping, Field::name).isEmpty())
        return refuse(QStringLiteral("Falta el nombre del producto."));
    // Each text against its column's rule; an empty one is left as it is.
    auto checked = [&cells, &mapping](Field field, std::string_view entity, std::string_view column,
                                      const QString& what) {
        const QString value = cellOf(cells, mapping, field);
        return value.isEmpty() ? value : WriteChecks::text(entity, column, value, what);
    };
    // A text that breaks its column's rule throws ArgumentError; catching it here refuses this one
    // row instead of ending the whole list.
    try {
        row.name = checked(Field::name, "products", "name", QStringLiteral("el nombre del producto"));
        row.barcode = checked(Field::barcode, "products", "barcode", QStringLiteral("el código de barras"));
        row.sku = checked(Field::sku, "products", "sku", QStringLiteral("el SKU"));
        row.category = checked(Field::category, "categories", "name", QStringLiteral("la categoría"));
    } catch (const ArgumentError& e) {
        return refuse(e.text());
    }
    // Each entry points at the member of row it fills, so the loop writes straight into row. A
    // blank cell is skipped and its member stays empty, which run reads as "leave the product's
    // value".
    const QList<std::tuple<Field, std::optional<qint64>*, QString>> amounts = {
        {Field::price, &row.priceCents, QStringLiteral("El precio")},
        {Field::cost, &row.costCents, QStringLiteral("El costo")},
        {Field::wholesalePrice, &row.wholesaleCents, QStringLiteral("El precio por mayor")},
    };
    for (const auto& [field, target, what] : amounts) {
        if (!mapped(cells, mapping, field))
            continue;
        const QString text = cellOf(cells, mapping, field);
        const std::optional<Cents> c = moneyOf(text);
        // moneyOf has already turned away negative amounts, so only the upper bound is left to
        // test.
        if (!c || c->cents() > Cents::maxCents)
            return refuse(QStringLiteral("%1 «%2» no es un monto válido.").arg(what, text));
        *target = c->cents();
    }
    const QList<std::tuple<Field, std::optional<double>*, QString>> quantities = {
        {Field::stock, &row.stock, QStringLiteral("El stock")},
        {Field::minStock, &row.minStock, QStringLiteral("El stock mínimo")},
        {Field::wholesaleQty, &row.wholesaleQty, QStringLiteral("La cantidad por mayor")},
    };
    for (const auto& [field, target, what] : quantities) {
        if (!mapped(cells, mapping, field))
            continue;
        const QString text = cellOf(cells, mapping, field);
        const std::optional<double> q = quantityOf(text);
        if (!q)
            return refuse(QStringLiteral("%1 «%2» no es una cantidad válida.").arg(what, text));
        if (*q < 0)
            return refuse(QStringLiteral("%1 no puede ser menor que cero.").arg(what));
        *target = *q;
    }
    if (mapped(cells, mapping, Field::unit)) {
        const QString text = cellOf(cells, mapping, Field::unit);
        // The optional has three states: true for weight, false for units, empty for a text not
        // recognised. The test below asks whether there is a value, so "false" is accepted.
        row.soldByWeight = ProductUnit::soldByWeight(text);
        if (!row.soldByWeight)
            return refuse(QStringLiteral("La unidad «%1» no se reconoce: use und o kg.").arg(text));
    }
    row.status = ImportRow::Status::create;
    return row;
}

// The database is kept by reference and must outlive this object.
ProductImport::ProductImport(AppDatabase& db, QString companyId, QString branchId)
    : m_db(db), m_companyId(std::move(companyId)), m_branchId(std::move(branchId))
{
    m_db.checkOpen();
}

// Works in three passes: parse each row and refuse codes repeated within the file, fetch the
// catalogue products carrying the remaining codes, then decide between create, update and refused.
// The result has one entry per input row, in the same order.
QCoro::Task<QList<ImportRow>> ProductImport::check(QList<QStringList> rows, ImportMapping mapping) const
{
    // The closure runs on the read lane, so it takes copies and does not reach back into this
    // object.
    auto work = [rows, mapping, companyId = m_companyId](SqlExecutor& ex) {
        QList<ImportRow> out;
        out.reserve(rows.size());
        QHash<QString, int> barcodeLine;
        QHash<QString, int> skuLine;
        for (int i = 0; i < rows.size(); ++i) {
            ImportRow row = parseRow(rows.at(i), mapping, i + 2);
            if (row.status != ImportRow::Status::refused) {
                if (!row.barcode.isEmpty() && barcodeLine.contains(row.barcode)) {
                    row.status = ImportRow::Status::refused;
                    row.reason = QStringLiteral("Código de barras repetido en el archivo (fila %1).")
                                     .arg(barcodeLine.value(row.barcode));
                } else if (!row.sku.isEmpty() && skuLine.contains(row.sku)) {
                    row.status = ImportRow::Status::refused;
                    row.reason =
                        QStringLiteral("SKU repetido en el archivo (fila %1).").arg(skuLine.value(row.sku));
                } else {
                    if (!row.barcode.isEmpty())
                        barcodeLine.insert(row.barcode, row.line);
                    if (!row.sku.isEmpty())
                        skuLine.insert(row.sku, row.line);
                }
            }
            out << row;
        }
        // The catalogue's products with the same codes, a few hundred at a time.
        QHash<QString, Known> byBarcode;
        QHash<QString, Known> bySku;
        // Fills one of the two tables from the catalogue. The column name goes into the SQL text
        // and is one of the two literals passed below; the codes from the file are bound as
        // values.
        auto lookUp = [&](const QStringList& codes, const QString& column) {
            // SQLite limits the bound values of one statement, so the codes go in parts: 900 codes
            // make queries of 400, 400 and 100. With no codes the loop does not run, which also
            // avoids an empty IN list.
            constexpr int chunk = 400;
            for (qsizetype from = 0; from < codes.size(); from += chunk) {
                const QStringList part = codes.mid(from, chunk);
                QStringList marks;
                QVariantList args{companyId};
                for (const QString& c : part) {
                    marks << QStringLiteral("?");
                    args << c;
                }
                ex.eachRow(QStringLiteral("SELECT id, barcode, sku FROM products WHERE company_id = ? AND deleted = 0 "
                                          "AND %1 IN (%2)")
                               .arg(column, marks.join(QLatin1Char(','))),
                           args, [&](const ColumnRow& r) {
                               Known k{r.cell(QStringLiteral("id")).text, r.cell(QStringLiteral("barcode")).text,
                                       r.cell(QStringLiteral("sku")).text};
                               // Filed under the code that was searched. If several products share
                               // it, the last one read replaces the others.
                               if (column == QLatin1String("barcode"))
                                   byBarcode.insert(k.barcode, k);
                               else
                                   bySku.insert(k.sku, k);
                           });
            }
        };
        lookUp(barcodeLine.keys(), QStringLiteral("barcode"));
        lookUp(skuLine.keys(), QStringLiteral("sku"));
        for (ImportRow& row : out) {
            if (row.status == ImportRow::Status::refused)
                continue;
            // An empty code is treated as not found, so a row with neither barcode nor SKU stays a
            // new product.
            const auto b = row.barcode.isEmpty() ? byBarcode.cend() : byBarcode.constFind(row.barcode);
            const auto s = row.sku.isEmpty() ? bySku.cend() : bySku.constFind(row.sku);
            const bool hasB = b != byBarcode.cend();
            const bool hasS = s != bySku.cend();
            // Updating either product would give it a code that belongs to the other, so the row
            // is refused.
            if (hasB && hasS && b->id != s->id) {
                row.status = ImportRow::Status::refused;
                row.reason = QStringLiteral("El código de barras y el SKU son de productos distintos del catálogo.");
            } else if (hasB || hasS) {
                row.status = ImportRow::Status::update;
                // When both codes match they name the same product here. A barcode unknown to the
                // catalogue still lets the SKU decide, and run then stores the file's barcode on
                // that product.
                row.existingId = hasB ? b->id : s->id;
            }
        }
        return out;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

// The whole list is one unit: an exception from any row, a cancel included, leaves the closure and
// the transaction, so no earlier row remains written.
QCoro::Task<ImportSummary> ProductImport::run(QList<ImportRow> rows, Progress progress,
                                              std::shared_ptr<std::atomic<bool>> cancel) const
{
    auto work = [rows, progress, cancel, companyId = m_companyId, branchId = m_branchId](SqlExecutor& ex) {
        using WriteChecks::existsInCompany;
        // Checked once before the first write, because the stock figures and movements below are
        // filed under this branch.
        existsInCompany(ex, QStringLiteral("branches"), branchId, companyId, QStringLiteral("la sucursal"));
        ImportSummary summary;
        // Categories by folded name.
        QHash<QString, QString> categories;
        for (const QVariantMap& c : ex.select(
                 QStringLiteral("SELECT id, name FROM categories WHERE company_id = ? AND deleted = 0 ORDER BY rowid"),
                 {companyId})) {
            const QString name = c.value(QStringLiteral("name")).toString();
            // "Bebidas Frías" is filed under "bebidasfrias". A name that folds to nothing uses its
            // lowercase text instead, otherwise all such names would share the empty key. The
            // lookup for each row below must build its key by the same rule.
            const QString key = folded(name).isEmpty() ? name.toLower() : folded(name);
            // Of several categories with the same key the one with the lowest rowid is used,
            // thanks to the query's order.
            if (!categories.contains(key))
                categories.insert(key, c.value(QStringLiteral("id")).toString());
        }
        // One moment for the whole import: its movements all carry the same date.
        const qint64 now = nowMs();
        const int total = int(rows.size());
        int done = 0;
        for (const ImportRow& row : rows) {
            if (cancel && cancel->load())
                throw StateError(QStringLiteral("Importación cancelada."));
            // Counted before the refused rows are skipped, so progress reaches the total. 250 rows
            // report 100, 200 and 250.
            ++done;
            if (progress && (done % 100 == 0 || done == total))
                progress(done, total);
            if (row.status == ImportRow::Status::refused) {
                ++summary.refused;
                continue;
            }
            // Stays empty when the file names no category, and the product then keeps the one it
            // has.
            std::optional<QString> categoryId;
            if (!row.category.isEmpty()) {
                QString key = folded(row.category);
                if (key.isEmpty())
                    key = row.category.toLower();
                if (!categories.contains(key)) {
                    const QString id = newId();
                    RowWriter::insert(ex, QStringLiteral("categories"),
                                      {{QStringLiteral("id"), id},
                                       {QStringLiteral("company_id"), companyId},
                                       {QStringLiteral("name"), row.category}});
                    AppDatabase::enqueueSync(ex, companyId, QStringLiteral("categories"), id);
                    // Remembered at once, so later rows with the same category reuse it; it keeps
                    // the spelling of the first row that named it.
                    categories.insert(key, id);
                    ++summary.categoriesCreated;
                }
                categoryId = categories.value(key);
            }
            Product p;
            const bool isNew = row.status == ImportRow::Status::create;
            if (isNew) {
                p.id = newId();
                p.companyId = companyId;
            } else {
                // The full stored product is the starting point, because the upsert below writes a
                // whole row: fields the file does not give must already hold their present values.
                // It is read again here since the catalogue may have changed after check; a
                // missing product stops the import.
                const auto existing = ex.selectOne(
                    QStringLiteral("SELECT * FROM products WHERE id = ? AND company_id = ?"), {row.existingId, companyId});
                if (!existing)
                    throw StateError(QStringLiteral("Un producto del catálogo cambió durante la importación; "
                                                    "vuelva a revisar el archivo."));
                p = Product::fromMap(*existing);
            }
            p.name = row.name;
            // From here on only given values replace those of the product; an empty cell never
            // clears a field.
            if (!row.barcode.isEmpty())
                p.barcode = row.barcode;
            if (!row.sku.isEmpty())
                p.sku = row.sku;
            if (categoryId)
                p.categoryId = categoryId;
            if (row.priceCents)
                p.salePrice = Cents::fromCents(*row.priceCents).toDouble();
            if (row.costCents)
                p.costPrice = Cents::fromCents(*row.costCents).toDouble();
            if (row.wholesaleCents)
                p.wholesalePrice = Cents::fromCents(*row.wholesaleCents).toDouble();
            if (row.wholesaleQty)
                p.wholesaleMinQty = *row.wholesaleQty;
            if (row.soldByWeight)
                p.soldByWeight = *row.soldByWeight;
            // Where stock is not controlled, the file's stock and minimum are ignored without
            // refusing the row.
            if (row.minStock && p.stockControl)
                p.minStock = *row.minStock;
            double change = 0;
            if (row.stock && p.stockControl) {
                if (isNew) {
                    change = *row.stock;
                    p.stock = *row.stock;
                } else {
                    // The file gives the stock the branch should end with, not an amount to add,
                    // so the movement is the difference. No stored row counts as zero.
                    const QVariant current = ex.scalar(
                        QStringLiteral("SELECT stock FROM product_stocks WHERE id = ?"),
                        {ProductRepo::stockId(p.id, branchId)});
                    // With 10.5 in stock and 12 in the file the change is 1.5; with 10 and 8 it is
                    // -2. Rounding to thousandths turns 0.3 - 0.1 = 0.19999999999999998 into 0.2,
                    // and keeps such noise from producing a movement when nothing changed.
                    change = std::round((*row.stock - (current.isNull() ? 0.0 : current.toDouble())) * 1000.0) / 1000.0;
                }
            }
            RowWriter::upsert(ex, QStringLiteral("products"), p.toMap());
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), p.id);
            // A stock equal to the present one writes neither a stock row nor a movement.
            if (change != 0) {
                // Adds the change to the branch's figure and returns the result, which the
                // movement keeps as stock_after; passing the file's figure here instead of the
                // difference would count the present stock twice.
                const double after = ProductRepo::applyStockDelta(ex, branchId, companyId, p.id, change);
                // A new product's stock is "inicial"; otherwise a rise is "ingreso" and a fall
                // "ajuste", the same types ProductRepo::adjustStock uses.
                const QString type = isNew ? QStringLiteral("inicial")
                                           : change > 0 ? QStringLiteral("ingreso") : QStringLiteral("ajuste");
                const QString movementId = newId();
                // Written here and not through ProductRepo::_insertMovement, which leaves the
                // reference empty; this one marks the movement as coming from an import.
                ex.exec(QStringLiteral("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, "
                                       "quantity, stock_after, reference, note, date, updated_at, deleted, synced) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                        {movementId, companyId, p.id, branchId, type, change, after, QStringLiteral("Importación"),
                         QStringLiteral("Importación de productos"), now, now});
                AppDatabase::enqueueSync(ex, companyId, QStringLiteral("inventory_movements"), movementId);
            }
            if (isNew)
                ++summary.created;
            else
                ++summary.updated;
        }
        return summary;
    };
    co_return co_await m_db.transaction(std::move(work));
}
