#pragma once

#include <atomic>
#include <memory>

class QAbstractEventDispatcher;

// A short wait for a database result on the thread that awaits it, at the
// moment that thread's event loop would go to sleep. Most calls (a scan, a
// lookup) answer within a fraction of a millisecond, and waking a sleeping
// thread costs about as much as the lookup itself on a virtual machine; so
// for a short while after posting a call the loop stays awake until its
// result is posted, then goes on as usual. The wait ends at the deadline
// whether or not the result came: a slow call only costs this much once.
class ResultWait {
public:
    // How long after posting a call its thread may stay awake for it.
    static constexpr int windowMicroseconds = 150;

    // On the awaiting thread, right after posting a call; posted turns true
    // once the call's result has been posted back to this thread.
    static void expect(QAbstractEventDispatcher* dispatcher, std::shared_ptr<const std::atomic<bool>> posted);
};
