#pragma once

#include "platform/wake_word.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A thread that runs posted jobs one after the other, in order. The SQLite
// connection is created, used and closed only by jobs on this thread.
//
// When idle it sleeps on a WakeWord, woken only when it sleeps: a job posted
// to a busy thread costs no system call, and one posted to a sleeping thread
// costs one wake-up (the scan path posts one job per barcode).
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
    // The next job, or nothing when none is queued (then *stopping tells
    // whether the thread is to end).
    std::optional<std::function<void()>> take(bool* stopping);
    bool hasWork();

    std::mutex m_mutex; // guards m_jobs and m_stopping, held only to queue and take
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::atomic<bool> m_asleep{false};
    WakeWord m_wake;
    std::thread m_thread;
};
