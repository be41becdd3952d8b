#include "data/result_wait.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The latest call posted from this thread. The event loop of a thread runs
// its handlers on that thread only, so nothing here is shared.
struct Expected {
    QPointer<QAbstractEventDispatcher> dispatcher;
    std::shared_ptr<const std::atomic<bool>> posted;
    Clock::time_point until;
};

thread_local Expected expected;

void waitBeforeSleeping()
{
    if (!expected.posted)
        return;
    while (!expected.posted->load(std::memory_order_acquire) && Clock::now() < expected.until) {
    }
    expected.posted.reset();
}

} // namespace

void ResultWait::expect(QAbstractEventDispatcher* dispatcher, std::shared_ptr<const std::atomic<bool>> posted)
{
    if (!dispatcher)
        return;
    if (expected.dispatcher != dispatcher) {
        expected.dispatcher = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &waitBeforeSleeping);
    }
    expected.posted = std::move(posted);
    expected.until = Clock::now() + std::chrono::microseconds(windowMicroseconds);
}
