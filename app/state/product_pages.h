#pragma once

#include "data/product_repo.h"
#include "data/records/product.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <optional>
#include <vector>

// A catalogue list as a model that holds only the pages near what the view
// shows, not the whole catalogue: load() shows the first page of a filter and
// the view asks for the next ones (canFetchMore/fetchMore) as it scrolls
// towards the end, so every product of the filter can be reached in the
// repository's order.
//
// The rows of at most residentPages pages stay in memory, the ones the view
// asked for most recently; the others keep only where they start (the cursor
// of the page before) and are read again when the view asks for one of their
// rows. Until then such a row is blank (isResident() false, no data).
//
// At most one first page is read at a time. A load asked for while another
// one is reading waits for it; a newer load asked for meanwhile takes its
// place, so of a burst of requests only the running one and the latest are
// read. A page that lands after a newer load was asked for is dropped.
class ProductPages : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int pageSize = 60;
    // Pages whose rows are kept: a screen full of tiles or rows is one or two.
    static constexpr int residentPages = 12;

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
    // True when the rows listed are every product of the filter.
    bool isComplete() const { return !m_next.has_value(); }
    // True when the row's product is in memory.
    bool isResident(int row) const;
    // The product of a row; an empty one (no id) for a row that is not in
    // memory, whose page is then read again.
    const Product& productAt(int row) const;
    // The products in memory in list order: every row listed while the list
    // is no longer than residentPages pages.
    QList<Product> products() const;
    int residentPageCount() const { return int(m_resident.size()); }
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
    struct Page {
        QList<Product> rows;
        quint64 used = 0; // when a row of it was last asked for
    };

    QCoro::Task<void> _fetchNext(quint64 generation, ProductFilter filter, ProductCursor after);
    QCoro::Task<void> _reread(quint64 generation, int page);
    // Asks for the page to be read again (once, on the next turn).
    void _want(int page) const;
    void _readWanted();
    // Keeps the residentPages most recently used pages, never keep.
    void _evict(int keep);

    ProductRepo m_repo;
    mutable QHash<int, Page> m_resident;
    // Where each listed page starts: after the cursor of the page before
    // (none for the first).
    std::vector<std::optional<ProductCursor>> m_starts;
    int m_rows = 0;
    mutable quint64 m_clock = 0;
    mutable QList<int> m_wanted; // pages to read again, latest last
    mutable bool m_wantPosted = false;
    QHash<int, bool> m_rereading; // pages being read again
    ProductFilter m_filter;
    std::optional<ProductCursor> m_next;
    quint64 m_requested = 0;  // numbers the loads asked for
    quint64 m_generation = 0; // numbers the first pages shown
    int m_waiting = 0;        // loads asked for and not yet ended
    bool m_fetching = false;
    QFuture<void> m_reading; // the first page being read, if any
};
