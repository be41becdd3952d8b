#pragma once

#include <functional>

class QMainWindow;

// The module's start-up: theme and locale, then the database opened (and
// created or upgraded) before anything is shown, then the root.
class Startup {
public:
    // Returns at once; firstFrame runs when the first page has been drawn.
    static void begin(QMainWindow* window, std::function<void()> firstFrame);
};
