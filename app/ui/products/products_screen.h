#pragma once

#include "core/report_table.h"
#include "data/product_repo.h"
#include "data/records/category.h"
#include "data/records/product.h"
#include "data/records/supplier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class AuthProvider;
class SyncProvider;
class BarcodeSearchField;
class EmptyState;
class ProductListModel;
class QComboBox;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class ScreenHeader;

// "Productos": the company's catalogue with this branch's stock, filtered by
// text and category; the entry to the product dialog, the categories, the
// bulk labels, stock adjustments, movements and stock per branch.
// Controls: "productsHeader", "labelsButton", "categoriesButton",
// "newProductButton", for administrators "importProductsButton",
// "receiveGoodsButton" and "exportButton", "productSearch", "categoryFilter", "productsBody"
// (pages "productsLoading", "productsEmpty", "productsList"),
// "emptyAddButton"; the row menu is "productRowMenu", its actions carry
// their value ("edit", "stock", "kardex", "branches", "delete") as data.
class ProductsScreen : public QWidget {
    Q_OBJECT
public:
    // Typing waits this long after the last key before the list is read; a
    // submit (Enter, a scanner) reads it at once.
    static constexpr int debounceMs = 250;
    // Past this many products the subtitle says "más de 1.000 productos"
    // until the exact count is ready.
    static constexpr int quickCountLimit = 1000;

    ProductsScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    // The number of products the filter lists (all pages), once known.
    int listedCount() const { return m_listed; }
    QList<Product> products() const;
    const QList<Category>& categories() const { return m_categories; }
    const std::optional<QString>& selectedCategory() const { return m_categoryId; }
    ProductListModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }

    // The row actions, as the menu and a tap run them.
    void openRow(int row);
    QMenu* openRowMenu(int row, const QPoint& globalPos);
    void runAction(const QString& value, const Product& product);

signals:
    // After every load that reached the screen (tests wait on it).
    void loaded();

private:
    bool _isAdmin() const;
    QString _currency() const;
    QString _companyId() const;
    void _showLists();
    static QString _countText(int count);
    void _rebuildCategoryFilter();
    void _load();
    QCoro::Task<void> _loadTask();
    QCoro::Task<void> _openImport();
    QCoro::Task<void> _openReceiveGoods();
    QCoro::Task<ReportTable> _exportTable() const;
    QCoro::Task<void> _openProductDialog(std::optional<Product> product);
    QCoro::Task<void> _openMovements(Product product);
    QCoro::Task<void> _openBranches(Product product);
    QCoro::Task<void> _adjustStock(Product product);
    QCoro::Task<void> _delete(Product product);
    QCoro::Task<void> _openCategories();
    QCoro::Task<void> _openBulkLabels();
    void _create();

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    ProductRepo m_repo;
    QString m_query;
    std::optional<QString> m_categoryId;
    QList<Category> m_categories;
    QList<Supplier> m_suppliers;
    bool m_loading = true;
    int m_loads = 0;  // numbers the loads: a load that is not the latest stops
    int m_listed = 0; // the products of the filter, shown in the subtitle
    bool m_listedAtLeast = false; // m_listed is a lower bound: the count goes on
    QTimer* m_debounce;

    ScreenHeader* m_header;
    BarcodeSearchField* m_search;
    QComboBox* m_categoryFilter;
    QStackedWidget* m_body;
    QWidget* m_emptyPage;
    ProductListModel* m_model;
    QListView* m_list;
};
