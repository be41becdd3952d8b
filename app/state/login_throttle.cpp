/*
 * Keeps a failure count and an end-of-wait time per company and username, both read against one
 * steady clock; a success drops the entry.
 */
#include "state/login_throttle.h"

#include <QElapsedTimer>
#include <algorithm>

LoginThrottle::LoginThrottle()
{
    m_now = []() {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
}

QString LoginThrottle::key(const QString& companyId, const QString& username)
{
    // The line break keeps the two parts apart; " Ana " and "ana" share one count.
    return companyId + QLatin1Char('\n') + username.trimmed().toLower();
}

qint64 LoginThrottle::delayAfter(int failures)
{
    if (failures < freeAttempts)
        return 0;
    // The cap bounds the shift for large counts. Ten failures give 5 steps, 32000 ms, cut to
    // 30000.
    const int steps = std::min(failures - freeAttempts, 15);
    return std::min(maxDelayMs, qint64(1000) << steps);
}

qint64 LoginThrottle::waitMs(const QString& companyId, const QString& username) const
{
    const auto it = m_entries.constFind(key(companyId, username));
    if (it == m_entries.cend())
        return 0;
    return std::max<qint64>(0, it->blockedUntil - m_now());
}

void LoginThrottle::recordFailure(const QString& companyId, const QString& username)
{
    Entry& e = m_entries[key(companyId, username)];
    ++e.failures;
    const qint64 delay = delayAfter(e.failures);
    if (delay > 0)
        e.blockedUntil = m_now() + delay;
}

void LoginThrottle::recordSuccess(const QString& companyId, const QString& username)
{
    m_entries.remove(key(companyId, username));
}
