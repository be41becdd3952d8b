/*
 * Feeds a list view page by page from the repository. Two counters decide whether an answer still
 * matters when it lands: the ticket tells a load whether a newer one was asked for, and the
 * generation tells a follow-up page whether its rows are still shown. Each coroutine checks that
 * the model still exists after a wait before touching it.
 */
#include "state/product_pages.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <memory>

ProductPages::ProductPages(ProductRepo repo, QObject* parent) : QAbstractListModel(parent), m_repo(std::move(repo)) {}

int ProductPages::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant ProductPages::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size() || role != Qt::DisplayRole)
        return {};
    return m_products.at(index.row()).name;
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
        // Waits on a copy, because another load may put its own future in the member meanwhile.
        // Several waiters can wake from one read; those with an old ticket leave.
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
    // A local copy, so the read does not depend on the model staying alive.
    const ProductRepo repo = m_repo;
    ProductPage page;
    QString error;
    try {
        const std::optional<ProductCursor> fromTheStart;
        page = co_await repo.page(filter, fromTheStart, pageSize);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    // Comes before every exit below, so waiting loads wake after a failed or stale read too.
    reading->finish();
    if (!self)
        co_return false;
    if (ticket != m_requested)
        co_return done(false); // a newer load is waiting: this answer is stale
    if (!error.isEmpty()) {
        emit failed(error);
        co_return done(false);
    }
    // The first page ever shown counts as another filter, even if it equals the default one.
    const bool another = m_generation == 0 || !(filter == m_filter);
    beginResetModel();
    m_products = std::move(page.products);
    m_next = std::move(page.next);
    m_filter = std::move(filter);
    ++m_generation;
    // A follow-up page still being read belongs to the old generation and will not clear this flag
    // itself.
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
        // The cursor is kept, so the next request tries the same page again.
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
        const int first = int(m_products.size());
        // The range is announced before the rows are added: 60 held and 60 arriving give rows 60
        // to 119.
        beginInsertRows({}, first, first + int(page.products.size()) - 1);
        m_products << page.products;
        m_next = std::move(page.next);
        endInsertRows();
    } else {
        m_next.reset();
    }
    emit pageShown();
}
