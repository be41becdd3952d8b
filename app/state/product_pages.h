#pragma once

#include "data/product_repo.h"
#include "data/records/product.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <optional>

// A catalogue list as a model that holds the pages read so far, not the whole
// catalogue: load() shows the first page of a filter and the view asks for
// the next ones (canFetchMore/fetchMore) as it scrolls towards the end, so
// every product of the filter can be reached in the repository's order.
//
// At most one first page is read at a time. A load asked for while another
// one is reading waits for it; a newer load asked for meanwhile takes its
// place, so of a burst of requests only the running one and the latest are
// read. A page that lands after a newer load was asked for is dropped.
class ProductPages : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int pageSize = 60;

    explicit ProductPages(ProductRepo repo, QObject* parent = nullptr);

    // Shows the first page of filter. True once this request's page is in
    // the model; false when a newer load took its place or the read failed
    // (then the model keeps its rows; failed() tells why).
    QCoro::Task<bool> load(ProductFilter filter);

    // True from a load's request until its page is in the model (or it was
    // dropped and no newer load is waiting).
    bool isLoading() const { return m_waiting > 0; }
    // The filter of the rows shown.
    const ProductFilter& filter() const { return m_filter; }
    // True when the rows shown are every product of the filter.
    bool isComplete() const { return !m_next.has_value(); }
    const QList<Product>& products() const { return m_products; }
    const Product& productAt(int row) const { return m_products.at(row); }
    const ProductRepo& repo() const { return m_repo; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // The name as display text; the lists' own models add their roles.
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A load started or ended (isLoading() changed).
    void loadingChanged();
    // The rows were replaced by a first page or grew by a later one.
    void pageShown();
    // The rows were replaced by the first page of another filter (not a
    // reload of the same one): a view shows it from its top.
    void filterChanged();
    // A read failed with this text; the rows shown stay.
    void failed(const QString& text);

private:
    QCoro::Task<void> _fetchNext(quint64 generation, ProductFilter filter, ProductCursor after);

    ProductRepo m_repo;
    QList<Product> m_products;
    ProductFilter m_filter;
    std::optional<ProductCursor> m_next;
    quint64 m_requested = 0;  // numbers the loads asked for
    quint64 m_generation = 0; // numbers the first pages shown
    int m_waiting = 0;        // loads asked for and not yet ended
    bool m_fetching = false;
    QFuture<void> m_reading; // the first page being read, if any
};
