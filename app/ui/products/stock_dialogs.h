#pragma once

#include "data/product_repo.h"
#include "data/records/inventory_movement.h"
#include "data/records/product.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLineEdit;
class QPushButton;

// "Movimientos — name": the latest movements of the product in this branch.
// The list is "movementsList"; without movements the empty state shows.
class MovementsDialog : public QDialog {
    Q_OBJECT
public:
    MovementsDialog(const QString& productName, const QList<InventoryMovement>& movements, QWidget* parent = nullptr);
};

// "Stock por sucursal — name": the product's stock in every branch
// ("branchStockList").
class BranchStockDialog : public QDialog {
    Q_OBJECT
public:
    BranchStockDialog(const Product& product, const QList<BranchStock>& stocks, const QString& currentBranchId,
                      QWidget* parent = nullptr);
};

// "Ajustar stock — name": an entry ("Entrada") or an exit ("Salida") of a
// quantity with a reason. Controls: "entradaButton", "salidaButton",
// "quantityEdit", "reasonEdit", "cancelButton", "applyButton". "Aplicar"
// closes with Accepted and a change only for a quantity above 0; otherwise
// it closes without one.
class AdjustStockDialog : public QDialog {
    Q_OBJECT
public:
    AdjustStockDialog(const Product& product, QWidget* parent = nullptr);

    // The signed change for a typed quantity ("," as decimal mark, letters
    // read as 0); none unless the quantity is above 0.
    static std::optional<double> signedChange(const QString& quantity, bool exit);

    std::optional<double> change() const { return m_change; }
    QString note() const;

private:
    void _apply();

    QPushButton* m_in;
    QPushButton* m_out;
    QLineEdit* m_quantity;
    QLineEdit* m_reason;
    std::optional<double> m_change;
};
