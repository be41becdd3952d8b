/*
 * Occupies a read lane with a job that loops until a shared flag is raised: the constructor
 * returns once the job reports that it has started, or the wait runs out, and the destructor
 * raises the flag.
 */
#include "support/busy_read_lane.h"

#include "core/fire_and_forget.h"
#include "data/app_database.h"
#include "data/read_lane.h"
#include "support/test_env.h"

#include <QtTest>
#include <chrono>
#include <thread>

namespace {

template <typename F>
QCoro::Task<void> hold(ReadLane& lane, F work)
{
    co_await lane.run(std::move(work));
}

} // namespace

BusyReadLane::BusyReadLane() : BusyReadLane(testDatabase().reads()) {}

BusyReadLane::BusyReadLane(ReadLane& lane)
{
    auto started = std::make_shared<std::atomic<bool>>(false);
    // The job owns a share of both flags, as it may outlive this object briefly.
    auto work = [release = m_release, started](SqlExecutor&) {
        started->store(true);
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    fireAndForget(hold(lane, std::move(work)));
    (void)QTest::qWaitFor([started]() { return started->load(); }, TestWaits::eventWaitMs);
}

BusyReadLane::~BusyReadLane()
{
    m_release->store(true);
}
