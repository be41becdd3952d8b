#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread that runs posted jobs one after the other, in order. The SQLite
// connection is created, used and closed only by jobs on this thread.
class DatabaseThread {
public:
    DatabaseThread();
    ~DatabaseThread();

    DatabaseThread(const DatabaseThread&) = delete;
    DatabaseThread& operator=(const DatabaseThread&) = delete;

    void post(std::function<void()> job);
    // Runs the jobs already posted, then ends the thread. Idempotent.
    void stop();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
