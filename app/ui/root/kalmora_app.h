#pragma once

// The application frame's settings: title, Spanish locale with Qt's own
// Spanish texts for standard buttons, and the theme.
class KalmoraApp {
public:
    static void configure();
};
