#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class AppDatabase;

// The day's PRAGMA quick_check for a program that stays open for days: the
// start-up check covers the day the program starts; this one looks every
// interval whether the day recorded in the pref integrity_checked_on is
// still today and, at a quiet moment (no database job for quiet), runs the
// check on the read-only connection, so that no sale waits for it. A file
// found damaged is reported to the database's reportDamage.
class IntegrityWatch : public QObject {
    Q_OBJECT
public:
    IntegrityWatch(AppDatabase& db, std::chrono::milliseconds interval, std::chrono::milliseconds quiet,
                   QObject* parent = nullptr);

private:
    void tick();

    AppDatabase& m_db;
    QTimer m_timer;
    std::chrono::milliseconds m_quiet;
    bool m_running = false;
};
