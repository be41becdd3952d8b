#include "module/module_api.h"

#include "ui/root/startup.h"

extern "C" __attribute__((visibility("default"))) int kalmora_module_main(const KalmoraHost* host, int argc,
                                                                          const char* const* argv)
{
    // The arguments are handed over by the host; the application reads none.
    (void)argc;
    (void)argv;
    if (!host || host->apiVersion != kalmoraModuleApiVersion || !host->window)
        return 1;
    Startup::begin(host->window, [host] {
        if (host->firstFrame)
            host->firstFrame(host->context);
    });
    return 0;
}
