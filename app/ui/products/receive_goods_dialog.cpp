/*
 * Records a delivery from a supplier: the user picks the supplier and document, fills a table of
 * products, and the receipt is written through GoodsReceiptRepo. The constructor builds the form
 * and starts loading the suppliers, after which the chosen supplier's earlier receipts follow.
 * Entered text goes through addByText to a table row, and the table itself is the store of the
 * lines: _updateTotal and _lines read its cells back. Saving turns those cells into checked lines
 * first and writes nothing if one is refused. Database calls are coroutines, so the dialog may be
 * gone when one resumes; code that touches widgets afterwards checks a QPointer first.
 */
#include "ui/products/receive_goods_dialog.h"

#include "core/cents.h"
#include "core/decimal_text.h"
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/product_repo.h"
#include "data/supplier_repo.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and the four columns given to m_lines in the constructor.
enum Column { productColumn, quantityColumn, costColumn, amountColumn };

// Makes a cell the user can't type in by clearing its editable flag. The table takes ownership
// once the caller passes the item to setItem.
QTableWidgetItem* fixed(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// Returns before the suppliers are there: ready() stays false until _loadSuppliers has filled the
// combo. The dialog keeps only a reference to db, so the database must outlive it.
ReceiveGoodsDialog::ReceiveGoodsDialog(AppDatabase& db, QString companyId, QString branchId, User user, QWidget* parent)
    : QDialog(parent), m_companyId(std::move(companyId)), m_branchId(std::move(branchId)), m_user(std::move(user)), m_db(db)
{
    setObjectName(QStringLiteral("receiveGoodsDialog"));
    setWindowTitle(QStringLiteral("Recibir mercadería"));
    resize(860, 640);
    auto* column = new QVBoxLayout(this);

    auto* form = new QFormLayout();
    m_supplier = new QComboBox(this);
    m_supplier->setObjectName(QStringLiteral("receiptSupplier"));
    form->addRow(QStringLiteral("Proveedor"), m_supplier);
    auto* docRow = new QHBoxLayout();
    m_docType = new QComboBox(this);
    m_docType->setObjectName(QStringLiteral("receiptDocType"));
    // The visible text is for the user; save() reads the item's data, so the type itself must stay
    // there.
    for (const QString& type : GoodsReceipt::docTypes())
        m_docType->addItem(GoodsReceipt::docTypeText(type), type);
    m_docNumber = new QLineEdit(this);
    m_docNumber->setObjectName(QStringLiteral("receiptDocNumber"));
    m_docNumber->setPlaceholderText(QStringLiteral("Ej. F001-1234"));
    m_docNumber->setMaxLength(200);
    m_docDate = new QDateEdit(QDate::currentDate(), this);
    m_docDate->setObjectName(QStringLiteral("receiptDocDate"));
    m_docDate->setCalendarPopup(true);
    m_docDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    docRow->addWidget(m_docType);
    docRow->addWidget(m_docNumber, 1);
    docRow->addWidget(m_docDate);
    form->addRow(QStringLiteral("Documento"), docRow);
    m_scan = new QLineEdit(this);
    m_scan->setObjectName(QStringLiteral("receiptScan"));
    m_scan->setPlaceholderText(QStringLiteral("Escanea o busca un producto y pulsa Enter"));
    form->addRow(QStringLiteral("Producto"), m_scan);
    column->addLayout(form);

    m_lines = new QTableWidget(0, 4, this);
    m_lines->setObjectName(QStringLiteral("receiptLines"));
    m_lines->setHorizontalHeaderLabels({QStringLiteral("Producto"), QStringLiteral("Cantidad"),
                                        QStringLiteral("Costo unitario"), QStringLiteral("Importe")});
    m_lines->horizontalHeader()->setSectionResizeMode(productColumn, QHeaderView::Stretch);
    m_lines->verticalHeader()->hide();
    column->addWidget(m_lines, 2);

    auto* bottom = new QHBoxLayout();
    m_costMethod = new QComboBox(this);
    m_costMethod->setObjectName(QStringLiteral("receiptCostMethod"));
    // The enum value travels as the item's int data, which findData looks up on loading and
    // static_cast turns back into a CostMethod.
    m_costMethod->addItem(QStringLiteral("Último costo"), int(CostMethod::lastCost));
    m_costMethod->addItem(QStringLiteral("Costo promedio ponderado"), int(CostMethod::weightedAverage));
    bottom->addWidget(new QLabel(QStringLiteral("Costo del producto"), this));
    bottom->addWidget(m_costMethod);
    bottom->addStretch(1);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("receiptTotal"));
    bottom->addWidget(m_total);
    column->addLayout(bottom);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("receiptProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::error.name()));
    column->addWidget(m_problem);

    column->addWidget(new QLabel(QStringLiteral("Ingresos anteriores del proveedor"), this));
    m_history = new QTableWidget(0, 4, this);
    m_history->setObjectName(QStringLiteral("receiptHistory"));
    m_history->setHorizontalHeaderLabels(
        {QStringLiteral("Fecha"), QStringLiteral("Documento"), QStringLiteral("Registrado por"), QStringLiteral("Total")});
    m_history->horizontalHeader()->setStretchLastSection(true);
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_history->verticalHeader()->hide();
    column->addWidget(m_history, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("receiptCancel"));
    Theme::setClass(cancel, QStringLiteral("text"));
    m_save = new QPushButton(QStringLiteral("Registrar ingreso"), this);
    m_save->setObjectName(QStringLiteral("receiptSave"));
    Theme::setClass(m_save, QStringLiteral("primary"));
    // Enter in the scan field adds a product; it never presses a button.
    cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(save()); });
    connect(m_scan, &QLineEdit::returnPressed, this, [this]() { fireAndForget(_scan(m_scan->text())); });
    // Only the two typed columns feed the total. A change in the amount column is a result of
    // _updateTotal and must not start it again.
    connect(m_lines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == quantityColumn || item->column() == costColumn)
            _updateTotal();
    });
    connect(m_supplier, &QComboBox::currentIndexChanged, this, [this]() { fireAndForget(_loadHistory()); });
    // activated fires only when the user chooses, not on setCurrentIndex, so showing the
    // remembered method in _loadSuppliers doesn't write it back. A choice is stored at once, even
    // if the dialog is then cancelled.
    connect(m_costMethod, &QComboBox::activated, this, [this]() {
        fireAndForget(GoodsReceiptRepo::setCostMethod(m_db, static_cast<CostMethod>(m_costMethod->currentData().toInt())));
    });
    _updateTotal();
    fireAndForget(_loadSuppliers());
}

// Fills the supplier combo and selects the remembered cost method, then loads the history of the
// supplier that ended up selected. If a read throws an AppError, m_ready stays false and the
// message is shown.
QCoro::Task<void> ReceiveGoodsDialog::_loadSuppliers()
{
    QPointer<ReceiveGoodsDialog> self(this);
    try {
        const SupplierRepo repo(m_db, m_companyId);
        const QList<Supplier> suppliers = co_await repo.search();
        const CostMethod method = co_await GoodsReceiptRepo::costMethod(m_db);
        if (!self)
            co_return;
        {
            // Adding the first item to an empty combo selects it and would emit
            // currentIndexChanged, starting a history load besides the explicit one below.
            const QSignalBlocker block(m_supplier);
            for (const Supplier& s : suppliers)
                m_supplier->addItem(s.name, s.id);
        }
        m_costMethod->setCurrentIndex(m_costMethod->findData(int(method)));
        if (suppliers.isEmpty())
            m_problem->setText(QStringLiteral("Registre primero al proveedor en «Proveedores»."));
        // Set even when there are no suppliers: ready means the read is over, not that a receipt
        // can be saved. The history is still to come at this point and has its own signal.
        m_ready = true;
        emit suppliersLoaded();
        co_await _loadHistory();
    } catch (const AppError& e) {
        if (self)
            m_problem->setText(e.text());
    }
}

QCoro::Task<void> ReceiveGoodsDialog::_loadHistory()
{
    QPointer<ReceiveGoodsDialog> self(this);
    // Kept from before the wait, to compare with the selection afterwards. With no supplier
    // selected the method ends without emitting historyLoaded.
    const QString supplierId = m_supplier->currentData().toString();
    if (supplierId.isEmpty())
        co_return;
    try {
        const GoodsReceiptRepo repo(m_db, m_companyId, m_branchId);
        const QList<GoodsReceipt> receipts = co_await repo.list(supplierId);
        // Drops an answer that came too late: if the user goes from supplier A to B while A's
        // receipts are being read, A's rows must not replace B's.
        if (!self || supplierId != m_supplier->currentData().toString())
            co_return;
        m_history->setRowCount(int(receipts.size()));
        for (int r = 0; r < receipts.size(); ++r) {
            const GoodsReceipt& g = receipts.at(r);
            m_history->setItem(r, 0, fixed(g.docDate.toString(QStringLiteral("dd/MM/yyyy"))));
            m_history->setItem(r, 1, fixed(GoodsReceipt::docTypeText(g.docType) + QLatin1Char(' ') + g.docNumber));
            m_history->setItem(r, 2, fixed(g.userName));
            m_history->setItem(r, 3, fixed(Cents::orZero(g.total).format(QStringLiteral("S/"))));
        }
        emit historyLoaded();
    } catch (const AppError& e) {
        if (self)
            m_problem->setText(e.text());
    }
}

// The text is taken by value so that it lives in the coroutine across the waits, whatever happens
// to the scan field. The result is true only when a line was added or raised; blank text, no
// match, an error or a closed dialog give false.
QCoro::Task<bool> ReceiveGoodsDialog::addByText(QString text)
{
    QPointer<ReceiveGoodsDialog> self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return false;
    try {
        const ProductRepo repo(m_db, m_companyId, m_branchId);
        // The exact barcode goes first, so a scanned code isn't taken over by a product that
        // merely matches the text search.
        std::optional<Product> found = co_await repo.byBarcode(text);
        if (!found) {
            ProductFilter filter;
            filter.query = text;
            const ProductPage page = co_await repo.page(filter, std::nullopt, 1);
            if (!page.products.isEmpty())
                found = page.products.first();
        }
        if (!self)
            co_return false;
        if (!found) {
            m_problem->setText(QStringLiteral("Ningún producto coincide con «%1».").arg(text));
            co_return false;
        }
        m_problem->clear();
        // Cleared only on success, ready for the next scan; after a miss the text stays so the
        // user can correct it.
        m_scan->clear();
        _addLine(found->id, found->name, found->costPrice);
        co_return true;
    } catch (const AppError& e) {
        if (self)
            m_problem->setText(e.text());
    }
    co_return false;
}

// Drops the bool, since addByText has already shown the outcome in the table or in the problem
// label.
QCoro::Task<void> ReceiveGoodsDialog::_scan(QString text)
{
    co_await addByText(std::move(text));
}

// Keeps one row per product, recognised by the id in the product cell's UserRole, which _lines
// later reads back. Each new row gets all four cells, and the other methods rely on that when they
// use item() without a null check.
void ReceiveGoodsDialog::_addLine(const QString& productId, const QString& name, double cost)
{
    // The same product again adds one unit to its line.
    for (int r = 0; r < m_lines->rowCount(); ++r) {
        if (m_lines->item(r, productColumn)->data(Qt::UserRole).toString() == productId) {
            // A quantity that can't be read counts as 0, so the line restarts at 1; 2.5 becomes
            // 3.5. The cost already in the row is kept and the cost argument ignored. Setting the
            // text emits itemChanged, which updates the total.
            const double q = parseDecimalText(m_lines->item(r, quantityColumn)->text()).value_or(0) + 1;
            m_lines->item(r, quantityColumn)->setText(QString::number(q));
            return;
        }
    }
    // Without the block, setting the quantity cell would run _updateTotal while the cost cell of
    // this row is still null. The total is therefore updated by hand at the end.
    const QSignalBlocker block(m_lines);
    const int r = m_lines->rowCount();
    m_lines->insertRow(r);
    QTableWidgetItem* product = fixed(name);
    product->setData(Qt::UserRole, productId);
    m_lines->setItem(r, productColumn, product);
    m_lines->setItem(r, quantityColumn, new QTableWidgetItem(QStringLiteral("1")));
    m_lines->setItem(r, costColumn, new QTableWidgetItem(Cents::orZero(cost).inputText()));
    m_lines->setItem(r, amountColumn, fixed(QString()));
    _updateTotal();
}

// Stops at the first bad row and names it, counting from 1. An empty table gives an empty list,
// not nullopt, and save() tells the two apart.
std::optional<QList<GoodsReceiptLine>> ReceiveGoodsDialog::_lines()
{
    QList<GoodsReceiptLine> lines;
    for (int r = 0; r < m_lines->rowCount(); ++r) {
        GoodsReceiptLine line;
        line.productId = m_lines->item(r, productColumn)->data(Qt::UserRole).toString();
        line.productName = m_lines->item(r, productColumn)->text();
        const QString qText = m_lines->item(r, quantityColumn)->text();
        const std::optional<double> q = parseDecimalText(qText);
        // Compares the thousandfold with its nearest whole number. 1.005 gives about
        // 1004.9999999999999, within the tolerance of 1005, and passes; 1.2345 gives 1234.5, which
        // is 0.5 away, and is refused.
        if (!q || *q <= 0 || std::fabs(std::round(*q * 1000) - *q * 1000) > 1e-6) {
            m_problem->setText(QStringLiteral("Fila %1: la cantidad «%2» no es válida (mayor que cero, hasta tres "
                                              "decimales).")
                                   .arg(r + 1)
                                   .arg(qText));
            return std::nullopt;
        }
        const QString cText = m_lines->item(r, costColumn)->text();
        const std::optional<Cents> c = Cents::parse(cText);
        // A cost of zero is accepted; only unreadable or negative ones are refused.
        if (!c || c->isNegative()) {
            m_problem->setText(QStringLiteral("Fila %1: el costo «%2» no es un monto válido.").arg(r + 1).arg(cText));
            return std::nullopt;
        }
        // Snaps the quantity to exact thousandths, removing the tiny difference the check above
        // tolerated.
        line.quantity = std::round(*q * 1000) / 1000;
        line.unitCost = c->toDouble();
        lines << line;
    }
    return lines;
}

// Recomputes every amount from the typed text, so it can run at any moment of editing. A row that
// isn't usable yet gets a blank amount and adds nothing, with no message; the complaint comes from
// _lines on saving, which also applies the three-decimal limit.
void ReceiveGoodsDialog::_updateTotal()
{
    Cents total;
    const QSignalBlocker block(m_lines);
    for (int r = 0; r < m_lines->rowCount(); ++r) {
        const std::optional<double> q = parseDecimalText(m_lines->item(r, quantityColumn)->text());
        const std::optional<Cents> c = Cents::parse(m_lines->item(r, costColumn)->text());
        QString amount;
        if (q && c && *q > 0 && !c->isNegative()) {
            // If the multiplication or the sum throws ArgumentError, amount has not been set yet,
            // so the row stays blank like an unreadable one.
            try {
                const Cents line = c->times(*q);
                total += line;
                amount = line.format(QStringLiteral("S/"));
            } catch (const ArgumentError&) {
            }
        }
        m_lines->item(r, amountColumn)->setText(amount);
    }
    m_total->setText(QStringLiteral("Total: ") + total.format(QStringLiteral("S/")));
}

// Checks supplier, document number and lines in that order and shows the first problem found.
// Everything is copied into the receipt before the wait, so later edits in the form don't reach
// it.
QCoro::Task<void> ReceiveGoodsDialog::save()
{
    QPointer<ReceiveGoodsDialog> self(this);
    // save() is public, so disabling the button is not enough to keep a second call from writing
    // the receipt twice while the first is waiting.
    if (m_saving)
        co_return;
    if (m_supplier->currentData().toString().isEmpty()) {
        m_problem->setText(QStringLiteral("Elija el proveedor."));
        co_return;
    }
    if (m_docNumber->text().trimmed().isEmpty()) {
        m_problem->setText(QStringLiteral("Escriba el número del documento del proveedor."));
        co_return;
    }
    const std::optional<QList<GoodsReceiptLine>> lines = _lines();
    if (!lines)
        co_return;
    if (lines->isEmpty()) {
        m_problem->setText(QStringLiteral("Agregue al menos un producto."));
        co_return;
    }
    GoodsReceipt receipt;
    receipt.supplierId = m_supplier->currentData().toString();
    receipt.docType = m_docType->currentData().toString();
    receipt.docNumber = m_docNumber->text();
    receipt.docDate = m_docDate->date();
    receipt.lines = *lines;
    const CostMethod method = static_cast<CostMethod>(m_costMethod->currentData().toInt());
    m_saving = true;
    m_save->setEnabled(false);
    try {
        const GoodsReceiptRepo repo(m_db, m_companyId, m_branchId);
        auto saving = repo.receive(receipt, m_user, method);
        const GoodsReceipt stored = co_await std::move(saving);
        if (!self)
            co_return;
        m_saving = false;
        // Slots run while the dialog is still open and must not delete it, because parentWidget()
        // and accept() are used afterwards.
        emit saved(stored);
        // Shown on the parent where there is one, since this dialog is about to close.
        showSnack(parentWidget() ? parentWidget() : this,
                  QStringLiteral("Ingreso registrado: ") + Cents::orZero(stored.total).format(QStringLiteral("S/")));
        accept();
    } catch (const AppError& e) {
        if (!self)
            co_return;
        // After a failure the form stays as typed and the button works again, so the user can
        // correct and retry.
        m_saving = false;
        m_save->setEnabled(true);
        m_problem->setText(e.text());
    }
}
