#pragma once

// The contract between the host program and the application module
// data/app.so. The host owns the QApplication and the top-level window; the
// module fills the window and reports its first frame.

class QMainWindow;

extern "C" {

struct KalmoraHost {
    int apiVersion;              // kalmoraModuleApiVersion
    QMainWindow* window;         // the top-level window, still hidden
    const char* const* plugins;  // names of the registered plug-ins, null-terminated
    void* context;
    void (*firstFrame)(void* context); // shows the window
};

// Returns 0 when the first screen has been scheduled.
typedef int (*KalmoraModuleMain)(const KalmoraHost* host, int argc, const char* const* argv);
}

inline constexpr int kalmoraModuleApiVersion = 1;
inline constexpr const char* kalmoraModuleEntry = "kalmora_module_main";
