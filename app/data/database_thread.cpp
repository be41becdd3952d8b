#include "data/database_thread.h"

DatabaseThread::DatabaseThread() : m_thread([this] { loop(); }) {}

DatabaseThread::~DatabaseThread()
{
    stop();
}

void DatabaseThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.bumpAndWakeOne();
    if (m_thread.joinable())
        m_thread.join();
}

void DatabaseThread::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // The thread marks itself asleep before it looks at the queue a last
    // time, and this looks at the mark after queueing: either it sees the
    // job or this sees the mark and wakes it.
    if (m_asleep.load())
        m_wake.bumpAndWakeOne();
}

std::optional<std::function<void()>> DatabaseThread::take(bool* stopping)
{
    std::lock_guard lock(m_mutex);
    *stopping = m_stopping;
    if (m_jobs.empty())
        return std::nullopt;
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

bool DatabaseThread::hasWork()
{
    std::lock_guard lock(m_mutex);
    return m_stopping || !m_jobs.empty();
}

void DatabaseThread::loop()
{
    for (;;) {
        bool stopping = false;
        if (std::optional<std::function<void()>> job = take(&stopping)) {
            (*job)();
            continue;
        }
        if (stopping)
            return;
        // Sleeps until a job comes (no spinning: an idle program takes no
        // processor time). A job queued after `seen` was read changes the
        // word, so the wait cannot miss it.
        const std::uint32_t seen = m_wake.value();
        m_asleep.store(true);
        if (!hasWork())
            m_wake.waitWhile(seen);
        m_asleep.store(false);
    }
}
