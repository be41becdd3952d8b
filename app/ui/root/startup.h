#pragma once

#include <functional>

class AppDatabase;
class QMainWindow;

// The module's start-up: the database opened (and created or upgraded) on
// its thread while the theme and locale are set up, then the root over it,
// shown; the screens' warm-up and the day's integrity check run after the
// first frame. The window owns the run's database and lets it go after the
// root.
class Startup {
public:
    // Returns at once; firstFrame runs when the first page has been drawn.
    static void begin(QMainWindow* window, std::function<void()> firstFrame);
    // The database of the run begun in the window; none before begin().
    static AppDatabase* database(const QMainWindow* window);
};
