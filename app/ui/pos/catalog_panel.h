#pragma once

#include "data/records/category.h"
#include "data/records/product.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class AuthProvider;
class BarcodeSearchField;
class ProductGridModel;
class ProductRepo;
class ProductTileDelegate;
class QButtonGroup;
class QListView;
class QScrollArea;
class QModelIndex;
class QStackedWidget;
class QTimer;
class ScreenHeader;

// The catalogue side of the POS ("posCatalog"): the header, the
// scan-or-search field, the category chips (one touch shows that category,
// "Todas" the whole catalogue; hidden while the company has no categories;
// the search looks within the category chosen) and the grid of this branch's active products, with a
// loading page while a first list is read and the empty notice when nothing
// is found. Typing searches after a pause of debounceMs (a "3*" typed before
// the code is not part of the search); Escape empties the field. What the
// panel cannot decide alone it hands on: Enter in the field as submitted(),
// a tile pressed (enabled, in stock) as tileChosen(), a failed read as
// failed(). The screen adds to the cart and puts the focus back.
//
// Children: "posHeader", "posScanField", "posCategories" (chips
// "posCategory_all" and one "posCategory" per category, its id in the
// property "categoryId"), "posSearchDebounce", "posLoading", "posGrid",
// "posEmpty".
class CatalogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int debounceMs = 250;

    // autofocus: the field takes the focus when first shown (wide windows).
    CatalogPanel(AuthProvider& auth, ProductRepo& products, bool autofocus, QWidget* parent);
    ~CatalogPanel() override;

    BarcodeSearchField* scanField() const { return m_scan; }
    ProductGridModel* gridModel() const { return m_gridModel; }
    bool isLoading() const;
    // Whether the list shown holds every product of its query.
    bool isComplete() const;
    // Increased by every product search.
    int requestCounter() const { return m_requests; }
    QList<Product> products() const;

    // Loads products; none when the answer was dropped (a newer search
    // started, or the panel went away).
    QCoro::Task<std::optional<QList<Product>>> loadProducts(QString query);
    // The categories and the catalogue again, in the background.
    void reload();
    // The category the grid shows; none for every product.
    const std::optional<QString>& categoryId() const { return m_categoryId; }
    void chooseCategory(const std::optional<QString>& categoryId);
    // Shows the page for the list: loading, tiles or the empty notice.
    void updateCatalogView();
    // Drops the search waiting for the pause after typing.
    void stopSearch();
    void setHeaderVisible(bool visible);
    // Lays the tiles out again for the grid's width.
    void updateGridGeometry();
    void focusScan();

signals:
    void submitted(const QString& text);
    void tileChosen(const Product& product);
    // A category chip was pressed (the screen puts the focus back).
    void categoryChosen();
    void failed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTyped(const QString& text);
    void onTile(const QModelIndex& index);
    QString symbol() const;
    QCoro::Task<void> loadCategories();
    void showCategories(const QList<Category>& categories);
    // The chips' row is as tall as its chips, plus the scroll bar only when
    // they do not all fit the width.
    void fitCategoryRow();

    AuthProvider& m_auth;
    ProductRepo& m_products;
    bool m_layingOutGrid = false; // inside updateGridGeometry
    bool m_openingPainted = false; // the loading page has been drawn once
    int m_requests = 0;
    QTimer* m_debounce = nullptr;
    QString m_pendingQuery;
    std::optional<QString> m_categoryId;

    ScreenHeader* m_header = nullptr;
    BarcodeSearchField* m_scan = nullptr;
    QScrollArea* m_categoryRow = nullptr;
    QWidget* m_categoryChips = nullptr;
    QButtonGroup* m_categoryGroup = nullptr;
    QStackedWidget* m_catalogStack = nullptr;
    QWidget* m_catalogLoading = nullptr; // the page while a first list is read
    QTimer* m_firstTiles = nullptr;      // the first tiles, after the screen's first frame
    QListView* m_grid = nullptr;
    ProductGridModel* m_gridModel = nullptr;
    ProductTileDelegate* m_tileDelegate = nullptr;
};
