#pragma once

#include <QHash>
#include <QString>
#include <functional>

// Slows down guessing of passwords: after five failed sign-ins for a
// username of a company, the next attempt is answered only after a delay
// that doubles with every further failure (1, 2, 4, 8, 16 s, then 30 s at
// most). A successful sign-in clears the count. Kept in memory for the run.
class LoginThrottle {
public:
    static constexpr int freeAttempts = 5;
    static constexpr qint64 maxDelayMs = 30'000;

    // now: milliseconds of a steady clock (tests drive their own).
    using Clock = std::function<qint64()>;
    LoginThrottle();
    void setClock(Clock clock) { m_now = std::move(clock); }

    // The delay imposed after that many failures (0 below five).
    static qint64 delayAfter(int failures);
    // Milliseconds still to wait before an attempt for the user is answered.
    qint64 waitMs(const QString& companyId, const QString& username) const;
    void recordFailure(const QString& companyId, const QString& username);
    void recordSuccess(const QString& companyId, const QString& username);

private:
    struct Entry {
        int failures = 0;
        qint64 blockedUntil = 0;
    };
    static QString key(const QString& companyId, const QString& username);

    Clock m_now;
    QHash<QString, Entry> m_entries;
};
