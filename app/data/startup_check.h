#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

// PRAGMA quick_check of a database file on a read-only connection and a
// thread of its own, so that the window stays live while it runs. Its
// progress is estimated from the steps SQLite has made against the pages of
// the file, and reaches 100 only when the check is done.
class StartupCheck {
public:
    // What the check found: {"ok"} for a sound file, otherwise its problems
    // (SQLite's own words when the file could not even be read). progress
    // is called on the caller's thread with a rising percentage.
    static QCoro::Task<QStringList> run(QString path, std::function<void(int percent)> progress);

    // Steps of the check per page of the file (measured: 280 to 540 on the
    // program's files from ten to 100,000 products).
    static constexpr qint64 stepsPerPage = 500;
};
