#pragma once

#include "data/product_repo.h"
#include "data/records/category.h"
#include "data/records/product.h"
#include "data/records/supplier.h"
#include "ui/products/product_form.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the products screen hands to the product dialog.
struct ProductDialogSetup {
    ProductRepo repo;
    QString companyId;
    QList<Category> categories;
    QList<Supplier> suppliers;
    std::optional<Product> product; // none for a new product
    QString currencySymbol;
    ProductForm::Rights rights;
};

// Creates or edits one product. Closes with Accepted once the product is
// saved. Controls: "nameEdit", "barcodeEdit", "internalCodeCheck",
// "generateCodeButton", "skuEdit", "categoryCombo", "supplierCombo",
// "costEdit", "salePriceEdit", "wholesaleEdit", "wholesaleQtyEdit",
// "initialStockEdit", "minStockEdit", "descriptionEdit", "activeSwitch",
// "printCodeButton", "cancelButton", "saveButton"; the note under a field is
// its name with "Help" instead of "Edit" ("nameHelp", "barcodeHelp", ...).
class ProductDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int generateAttempts = 20;

    ProductDialog(ProductDialogSetup setup, QWidget* parent = nullptr);

    bool isNew() const { return !m_setup.product.has_value(); }
    bool internalCode() const { return m_internal; }
    // Resolves when the last code generation or save started has ended
    // (tests wait on it).
    bool busy() const { return m_busy > 0; }

    // The rules of the form as the user filled it.
    ProductForm::Input input() const;

signals:
    void busyChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    void _setInternal(bool on, bool generate);
    void _updatePrintButton();
    bool _validate();
    QCoro::Task<void> _generateCode();
    QCoro::Task<void> _save();
    QCoro::Task<void> _printCode();
    void _beginWork();
    void _endWork();

    ProductDialogSetup m_setup;
    bool m_internal = false;
    int m_busy = 0;

    QLineEdit* m_name = nullptr;
    QLabel* m_nameHelp = nullptr;
    QLineEdit* m_barcode = nullptr;
    QLabel* m_barcodeHelp = nullptr;
    QCheckBox* m_internalCheck = nullptr;
    QPushButton* m_generate = nullptr;
    QLineEdit* m_sku = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_supplier = nullptr;
    QLineEdit* m_cost = nullptr;
    QLineEdit* m_salePrice = nullptr;
    QLabel* m_salePriceHelp = nullptr;
    QLineEdit* m_wholesale = nullptr;
    QLabel* m_wholesaleHelp = nullptr;
    QLineEdit* m_wholesaleQty = nullptr;
    QLineEdit* m_initialStock = nullptr;
    QLineEdit* m_minStock = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QCheckBox* m_active = nullptr;
    QComboBox* m_taxType = nullptr;
    QCheckBox* m_noStockControl = nullptr;
    QLineEdit* m_scaleCode = nullptr;
    QCheckBox* m_soldByWeight = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_save = nullptr;
};

// Opens the product dialog and answers true when it saved.
QCoro::Task<bool> showProductDialog(QWidget* context, ProductDialogSetup setup);
