#pragma once

#include <functional>

class QMainWindow;

// The module's start-up: the database opened (and created or upgraded) on
// its thread while the theme and locale are set up, then the root, shown;
// the screens' warm-up and the day's integrity check run after the first
// frame.
class Startup {
public:
    // Returns at once; firstFrame runs when the first page has been drawn.
    static void begin(QMainWindow* window, std::function<void()> firstFrame);
};
