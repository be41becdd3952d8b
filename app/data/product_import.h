#pragma once

#include "data/records/product.h"
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// The product fields a column of an imported list can fill.
enum class ImportField {
    name,
    barcode,
    sku,
    category,
    price,
    cost,
    stock,
    minStock,
    wholesalePrice,
    wholesaleQty,
    unit,
};

// Which column of the file fills which field.
struct ImportMapping {
    QHash<ImportField, int> columns;

    // The field's name as the dialog shows it ("Nombre", "Precio de venta"…).
    static QString fieldText(ImportField field);
    static QList<ImportField> fields();
    // A guess from the header: each field takes the first column whose
    // title, without accents, case or punctuation, is one of its usual names
    // ("nombre", "producto", "descripcion"; "codigo de barras", "ean";
    // "precio", "pvp", …).
    static ImportMapping guess(const QStringList& header);
    std::optional<int> column(ImportField field) const;
};

// One row of the file as it would be imported.
struct ImportRow {
    enum class Status { create, update, refused };
    int line = 0; // 1-based line of the file, the header being line 1
    Status status = Status::refused;
    QString reason; // why it is refused
    // The fields the row gives (the others are left as they are on update).
    QString name, barcode, sku, category;
    std::optional<qint64> priceCents, costCents, wholesaleCents;
    std::optional<double> stock, minStock, wholesaleQty;
    // The unit given in the file: by weight (kg) or by the unit.
    std::optional<bool> soldByWeight;
    QString existingId; // the product an update writes

    // "nuevo", "actualiza" or the reason.
    QString statusText() const;
    // The unit the product has after the import ("und", "kg"): the file's,
    // a new product's "und", nothing when an update keeps its own or the row
    // is refused.
    QString unitText() const;
};

struct ImportSummary {
    int created = 0;
    int updated = 0;
    int refused = 0;
    int categoriesCreated = 0;
};

// Imports a list of products into the catalogue of a company, the stock in
// one branch. check reads the catalogue on the read lane and writes nothing;
// run writes every accepted row in one transaction on the database thread:
// categories named in the file are created (matched to the existing ones
// ignoring case and accents), products inserted or updated (same barcode or,
// without one, same SKU), the stock given for a new product written as its
// "inicial" movement and for an existing one as the movement of the
// difference, and everything queued for sync.
class ProductImport {
public:
    ProductImport(AppDatabase& db, QString companyId, QString branchId);

    QCoro::Task<QList<ImportRow>> check(QList<QStringList> rows, ImportMapping mapping) const;

    using Progress = std::function<void(int done, int total)>;
    // progress is called on the database thread; a cancel stops the import
    // with StateError "Importación cancelada." and nothing is written.
    QCoro::Task<ImportSummary> run(QList<ImportRow> rows, Progress progress = {},
                                   std::shared_ptr<std::atomic<bool>> cancel = {}) const;

    // The checks of one row, without the catalogue (a price that is not
    // money, a name too long…): the row refused with its reason, or ready.
    static ImportRow parseRow(const QStringList& cells, const ImportMapping& mapping, int line);

private:
    AppDatabase& m_db;
    QString m_companyId;
    QString m_branchId;
};
