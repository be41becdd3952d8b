#pragma once

#include "data/goods_receipt_repo.h"
#include "data/records/supplier.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>

class AppDatabase;

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Recibir mercadería": the supplier ("receiptSupplier"), the supplier's
// document (type "receiptDocType", number "receiptDocNumber", date
// "receiptDocDate"), lines added by scanning or searching ("receiptScan":
// an exact barcode, else the first product whose name, barcode or SKU
// matches) with their quantity and unit cost typed in the table
// ("receiptLines": Producto, Cantidad, Costo unitario, Importe), the cost
// method ("receiptCostMethod": "Último costo" or "Costo promedio
// ponderado", remembered on this computer), the total ("receiptTotal"),
// the supplier's earlier receipts ("receiptHistory") and "Registrar
// ingreso" ("receiptSave"). A quantity or cost that is not valid is named
// in "receiptProblem" and nothing is written.
class ReceiveGoodsDialog : public QDialog {
    Q_OBJECT
public:
    ReceiveGoodsDialog(AppDatabase& db, QString companyId, QString branchId, User user, QWidget* parent = nullptr);

    // Adds the product found for the text (as Enter in the scan field does).
    QCoro::Task<bool> addByText(QString text);
    QCoro::Task<void> save();
    bool ready() const { return m_ready; }

signals:
    void suppliersLoaded();
    void historyLoaded();
    void saved(const GoodsReceipt& receipt);

private:
    QCoro::Task<void> _loadSuppliers();
    QCoro::Task<void> _loadHistory();
    QCoro::Task<void> _scan(QString text);
    void _addLine(const QString& productId, const QString& name, double cost);
    void _updateTotal();
    // The lines as typed; none with the problem shown when one is not valid.
    std::optional<QList<GoodsReceiptLine>> _lines();

    QString m_companyId;
    QString m_branchId;
    User m_user;
    QComboBox* m_supplier = nullptr;
    QComboBox* m_docType = nullptr;
    QLineEdit* m_docNumber = nullptr;
    QDateEdit* m_docDate = nullptr;
    QLineEdit* m_scan = nullptr;
    QTableWidget* m_lines = nullptr;
    QComboBox* m_costMethod = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_problem = nullptr;
    QTableWidget* m_history = nullptr;
    QPushButton* m_save = nullptr;
    bool m_ready = false;
    bool m_saving = false;

private:
    AppDatabase& m_db;
};
