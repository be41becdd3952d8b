#pragma once

#include <atomic>
#include <cstdint>

// A word that one thread sleeps on until another changes it, woken by the
// cheapest means the system has (a futex on Linux: one system call to wake,
// none when nobody sleeps). Unlike a condition variable it takes no mutex,
// so waking a sleeping thread costs one wake-up and no second system call
// when the woken thread lets its mutex go again.
class WakeWord {
public:
    // Sleeps while the word still holds `seen`; returns at once when it has
    // changed. May return without a change: callers look again.
    void waitWhile(std::uint32_t seen);
    // Changes the word and wakes one thread sleeping on it.
    void bumpAndWakeOne();
    std::uint32_t value() const { return m_word.load(); }

private:
    std::atomic<std::uint32_t> m_word{0};
};
