#include "data/database_thread.h"

#include <QtTest>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

class TestDatabaseThread : public QObject {
    Q_OBJECT

private slots:
    // Several threads post at once, some waiting for each answer (so the
    // database thread falls asleep and is woken between jobs) and some
    // posting in bursts (so jobs queue while it works). Every job runs, once,
    // in the order its poster posted it; a lost wake-up shows as an answer
    // that never comes.
    void everyJobRunsOnceInPostingOrder()
    {
        constexpr int posters = 4;
        constexpr int jobsEach = 3000;
        DatabaseThread thread;
        std::vector<std::vector<int>> ran(posters); // touched by the database thread only
        std::vector<std::thread> threads;
        std::atomic<int> answersMissed{0};
        for (int p = 0; p < posters; ++p) {
            threads.emplace_back([&, p] {
                for (int i = 0; i < jobsEach; ++i) {
                    const bool waitForIt = p % 2 == 0 || i % 100 == 0;
                    auto done = std::make_shared<std::promise<void>>();
                    std::future<void> answered = done->get_future();
                    thread.post([&ran, p, i, done] {
                        ran[p].push_back(i);
                        done->set_value();
                    });
                    if (waitForIt && answered.wait_for(10s) != std::future_status::ready) {
                        ++answersMissed;
                        return;
                    }
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        std::promise<void> last;
        thread.post([&last] { last.set_value(); });
        QCOMPARE(last.get_future().wait_for(10s), std::future_status::ready);
        QCOMPARE(answersMissed.load(), 0);
        for (int p = 0; p < posters; ++p) {
            QCOMPARE(int(ran[p].size()), jobsEach);
            for (int i = 0; i < jobsEach; ++i)
                QCOMPARE(ran[p][std::size_t(i)], i);
        }
    }

    // stop() runs what is queued before the thread ends, also when the
    // thread was asleep, and may be called again.
    void stopRunsTheQueuedJobsFirst()
    {
        std::vector<int> ran;
        {
            DatabaseThread thread;
            std::this_thread::sleep_for(20ms); // asleep, nothing to do
            std::promise<void> gate;
            std::shared_future<void> open = gate.get_future().share();
            thread.post([open] { open.wait(); }); // holds the thread while the rest queue
            for (int i = 0; i < 50; ++i)
                thread.post([&ran, i] { ran.push_back(i); });
            gate.set_value();
            thread.stop();
            QCOMPARE(int(ran.size()), 50);
            thread.stop();
        }
        QCOMPARE(ran.back(), 49);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseThread)
#include "test_database_thread.moc"
