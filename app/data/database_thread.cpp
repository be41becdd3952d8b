#include "data/database_thread.h"

#include <chrono>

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
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void DatabaseThread::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_queued.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_one();
}

void DatabaseThread::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            if (m_jobs.empty() && !m_stopping) {
                // Jobs come in bursts (a screen's reads, one awaited call
                // after another, a scanner): stay awake a moment before
                // sleeping, so that the next job does not pay for waking
                // this thread (about half of a round trip otherwise).
                lock.unlock();
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
                while (m_queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                lock.lock();
            }
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_queued.fetch_sub(1, std::memory_order_release);
        }
        job();
    }
}
