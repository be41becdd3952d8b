#pragma once

#include "data/product_repo.h"
#include "data/records/category.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// "Categorias": adds, renames and deletes the company's categories, each
// shown with its number of products. Controls: "newCategoryEdit",
// "addCategoryButton", "noCategoriesLabel", one row "categoryRow" per
// category holding "categoryName", "categoryCount", "renameButton" and
// "deleteButton"; "closeButton".
class CategoryManager : public QDialog {
    Q_OBJECT
public:
    CategoryManager(ProductRepo repo, QList<Category> categories, QHash<QString, int> counts,
                    QWidget* parent = nullptr);

    // The product count of every category, one query each.
    static QCoro::Task<QHash<QString, int>> loadCounts(ProductRepo repo, QList<Category> categories);
    // n + " producto" + "s" unless n is 1.
    static QString countText(int count);
    // The confirmation asked before deleting a category with count products.
    static QString deleteMessage(const QString& name, int count);

    const QList<Category>& categories() const { return m_categories; }
    bool busy() const { return m_busy > 0; }

signals:
    // After every change, with the categories read again.
    void categoriesChanged(const QList<Category>& categories);
    void categoryDeleted(const QString& categoryId);
    void busyChanged();

private:
    void _rebuild();
    QCoro::Task<void> _add();
    QCoro::Task<void> _rename(Category category);
    QCoro::Task<void> _delete(Category category);
    QCoro::Task<void> _reload();
    // Scrolls the list to the row of the category of that name.
    void _showCategory(const QString& name);

    ProductRepo m_repo;
    QList<Category> m_categories;
    QHash<QString, int> m_counts;
    int m_busy = 0;
    QLineEdit* m_newName;
    QScrollArea* m_scroll;
    QWidget* m_listBox;
    QVBoxLayout* m_list;
};
