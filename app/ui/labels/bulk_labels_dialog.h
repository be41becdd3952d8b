#pragma once

#include "data/product_repo.h"
#include "data/records/category.h"
#include "data/records/product.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QStackedWidget;

// The listed products of the bulk labels dialog with their check boxes; the
// selection is a set of ids that outlives the list.
class BulkLabelModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1 };

    explicit BulkLabelModel(QObject* parent = nullptr);

    void setProducts(QList<Product> products, const QString& currencySymbol);
    const QList<Product>& products() const { return m_products; }
    QSet<QString>& selection() { return m_selected; }
    const QSet<QString>& selection() const { return m_selected; }
    // Replaces the product (same id) in place, e.g. with its new code.
    void updateProduct(const Product& product);
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void selectionChanged();

private:
    QList<Product> m_products;
    QSet<QString> m_selected;
    QString m_symbol;
};

// A dense check-box row: the name, and under it the price and the code.
class BulkLabelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// "Etiquetas de codigo de barras": labels of several products on A4 sheets.
// Controls: "categoryCombo", "onlyInternalCheck", "selectAllCheck",
// "bulkList", "bulkEmptyLabel", "showNameCheck", "showPriceCheck",
// "perSheetCombo", "copiesEdit", "nameFontSlider", "nameFontValue",
// "closeButton", "printButton".
class BulkLabelsDialog : public QDialog {
    Q_OBJECT
public:
    BulkLabelsDialog(QList<Category> categories, ProductRepo repo, QString currencySymbol, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool printing() const { return m_printing; }
    // The listed products, in list order.
    const QList<Product>& listed() const;
    BulkLabelModel* model() const { return m_model; }

signals:
    void loaded();
    void printFinished();

private:
    void _relist();
    void _updateControls();
    QCoro::Task<void> _load();
    QCoro::Task<void> _print();

    QList<Category> m_categories;
    ProductRepo m_repo;
    QString m_symbol;
    QList<Product> m_all;
    std::optional<QString> m_categoryId;
    bool m_loading = true;
    bool m_printing = false;
    int m_loadSerial = 0;

    BulkLabelModel* m_model;
    QComboBox* m_category;
    QCheckBox* m_onlyInternal;
    QCheckBox* m_selectAll;
    QStackedWidget* m_body;
    QListView* m_list;
    QCheckBox* m_showName;
    QCheckBox* m_showPrice;
    QComboBox* m_perSheet;
    QLineEdit* m_copies;
    QSlider* m_font;
    QLabel* m_fontValue;
    QPushButton* m_printButton;
};

// Opens the dialog; resolves when it closes.
QCoro::Task<void> showBulkLabelsDialog(QWidget* context, QList<Category> categories, ProductRepo repo,
                                       QString currencySymbol);
