#include "platform/wake_word.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if defined(__linux__)

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex is a plain 32-bit word");

void WakeWord::waitWhile(std::uint32_t seen)
{
    // The kernel compares the word with `seen` and sleeps only if it is
    // unchanged, so a change made just before cannot be missed.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void WakeWord::bumpAndWakeOne()
{
    m_word.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

#else

void WakeWord::waitWhile(std::uint32_t seen)
{
    m_word.wait(seen);
}

void WakeWord::bumpAndWakeOne()
{
    m_word.fetch_add(1);
    m_word.notify_one();
}

#endif
