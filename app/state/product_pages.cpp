#include "state/product_pages.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"

#include <QCoro/QCoroFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <algorithm>
#include <memory>

ProductPages::ProductPages(ProductRepo repo, QObject* parent) : QAbstractListModel(parent), m_repo(std::move(repo)) {}

int ProductPages::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

bool ProductPages::isResident(int row) const
{
    if (row < 0 || row >= m_rows)
        return false;
    const auto found = m_resident.constFind(row / pageSize);
    return found != m_resident.cend() && row % pageSize < found->rows.size();
}

const Product& ProductPages::productAt(int row) const
{
    static const Product none;
    if (row < 0 || row >= m_rows)
        return none;
    const int page = row / pageSize;
    const auto found = m_resident.find(page);
    if (found == m_resident.end()) {
        _want(page);
        return none;
    }
    found->used = ++m_clock;
    const int at = row % pageSize;
    // A page read again shorter than it was (products removed meanwhile)
    // leaves its last rows blank until the next load.
    return at < found->rows.size() ? found->rows.at(at) : none;
}

QList<Product> ProductPages::products() const
{
    QList<int> pages = m_resident.keys();
    std::sort(pages.begin(), pages.end());
    QList<Product> all;
    for (int page : pages)
        all << m_resident.value(page).rows;
    return all;
}

QVariant ProductPages::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const Product& p = productAt(index.row());
    if (p.id.isEmpty())
        return {}; // blank while its page is read again
    return p.name;
}

QCoro::Task<bool> ProductPages::load(ProductFilter filter)
{
    QPointer<ProductPages> self(this);
    const quint64 ticket = ++m_requested;
    if (m_waiting++ == 0)
        emit loadingChanged();
    // Ends this request: the loading flag falls when no other one waits.
    const auto done = [self](bool shown) {
        if (self && --self->m_waiting == 0)
            emit self->loadingChanged();
        return shown;
    };

    // One first page at a time: wait for the running read; a newer request
    // made meanwhile takes this one's place.
    while (m_reading.isValid() && !m_reading.isFinished()) {
        QFuture<void> running = m_reading;
        co_await running;
        if (!self)
            co_return false;
        if (ticket != m_requested)
            co_return done(false);
    }
    if (ticket != m_requested)
        co_return done(false);

    auto reading = std::make_shared<QPromise<void>>();
    reading->start();
    m_reading = reading->future();
    const ProductRepo repo = m_repo;
    ProductPage page;
    QString error;
    try {
        const std::optional<ProductCursor> fromTheStart;
        page = co_await repo.page(filter, fromTheStart, pageSize);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    reading->finish();
    if (!self)
        co_return false;
    if (ticket != m_requested)
        co_return done(false); // a newer load is waiting: this answer is stale
    if (!error.isEmpty()) {
        emit failed(error);
        co_return done(false);
    }
    const bool another = m_generation == 0 || !(filter == m_filter);
    beginResetModel();
    m_resident.clear();
    m_starts.assign(1, std::nullopt);
    m_wanted.clear();
    m_rereading.clear();
    m_rows = int(page.products.size());
    m_resident.insert(0, Page{std::move(page.products), ++m_clock});
    m_next = std::move(page.next);
    m_filter = std::move(filter);
    ++m_generation;
    m_fetching = false;
    endResetModel();
    if (another)
        emit filterChanged();
    emit pageShown();
    co_return done(true);
}

bool ProductPages::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_next.has_value() && !m_fetching;
}

void ProductPages::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Set before the read starts, so the view's repeated requests do not fetch the same page
    // twice.
    m_fetching = true;
    fireAndForget(_fetchNext(m_generation, m_filter, *m_next));
}

QCoro::Task<void> ProductPages::_fetchNext(quint64 generation, ProductFilter filter, ProductCursor after)
{
    QPointer<ProductPages> self(this);
    const ProductRepo repo = m_repo;
    ProductPage page;
    try {
        page = co_await repo.page(filter, after, pageSize);
    } catch (const std::exception& e) {
        if (self && generation == m_generation) {
            m_fetching = false;
            emit failed(errorText(e));
        }
        co_return;
    }
    // Dropped when the rows were replaced meanwhile.
    if (!self || generation != m_generation)
        co_return;
    m_fetching = false;
    if (!page.products.isEmpty()) {
        // Pages are full but the last: a next page starts at a page's first
        // row. (Should the list have ended short, the new rows start a page.)
        const int number = (m_rows + pageSize - 1) / pageSize;
        const int first = number * pageSize;
        const int count = int(page.products.size());
        beginInsertRows({}, m_rows, first + count - 1);
        m_starts.resize(size_t(number) + 1);
        m_starts[size_t(number)] = std::move(after);
        m_resident.insert(number, Page{std::move(page.products), ++m_clock});
        m_rows = first + count;
        m_next = std::move(page.next);
        endInsertRows();
        _evict(number);
    } else {
        m_next.reset();
    }
    emit pageShown();
}

void ProductPages::_want(int page) const
{
    if (m_rereading.contains(page))
        return;
    m_wanted.removeOne(page);
    m_wanted << page;
    // A view that asks for every row (a keyboard search walks them all)
    // gets only the pages it asked for last.
    if (m_wanted.size() > residentPages)
        m_wanted.remove(0, m_wanted.size() - residentPages);
    if (m_wantPosted)
        return;
    m_wantPosted = true;
    // Read on the next turn, not inside the paint or data() that asked.
    auto* self = const_cast<ProductPages*>(this);
    QMetaObject::invokeMethod(self, [self]() { self->_readWanted(); }, Qt::QueuedConnection);
}

void ProductPages::_readWanted()
{
    m_wantPosted = false;
    const QList<int> wanted = std::exchange(m_wanted, {});
    for (int page : wanted) {
        if (m_resident.contains(page) || m_rereading.contains(page) || page >= int(m_starts.size()))
            continue;
        m_rereading.insert(page, true);
        fireAndForget(_reread(m_generation, page));
    }
}

QCoro::Task<void> ProductPages::_reread(quint64 generation, int page)
{
    QPointer<ProductPages> self(this);
    const ProductRepo repo = m_repo;
    const ProductFilter filter = m_filter;
    const std::optional<ProductCursor> after = m_starts[size_t(page)];
    ProductPage read;
    QString error;
    try {
        read = co_await repo.page(filter, after, pageSize);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self || generation != m_generation)
        co_return;
    m_rereading.remove(page);
    if (!error.isEmpty()) {
        emit failed(error);
        co_return;
    }
    // The page keeps its rows in the list: one read longer than it was
    // (products added meanwhile) is cut to them.
    const int first = page * pageSize;
    const int span = std::min(pageSize, m_rows - first);
    if (read.products.size() > span)
        read.products.resize(span);
    m_resident.insert(page, Page{std::move(read.products), ++m_clock});
    _evict(page);
    emit dataChanged(index(first), index(first + span - 1));
}

void ProductPages::_evict(int keep)
{
    while (m_resident.size() > residentPages) {
        auto oldest = m_resident.end();
        for (auto it = m_resident.begin(); it != m_resident.end(); ++it)
            if (it.key() != keep && (oldest == m_resident.end() || it->used < oldest->used))
                oldest = it;
        if (oldest == m_resident.end())
            return;
        m_resident.erase(oldest);
    }
}
