#pragma once

#include <functional>

class AppDatabase;
class QMainWindow;

// The module's start-up: theme and locale, then the database opened (and
// created or upgraded) before anything is shown, then the root over it. The
// window owns the run's database and lets it go after the root.
class Startup {
public:
    // Returns at once; firstFrame runs when the first page has been drawn.
    static void begin(QMainWindow* window, std::function<void()> firstFrame);
    // The database of the run begun in the window; none before begin().
    static AppDatabase* database(const QMainWindow* window);
};
