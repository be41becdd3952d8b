// A fake invoicing service to try the program by hand (never used by the
// tests themselves): kalmora-fake-facturacion <port> [state.json]. Its base
// address is http://127.0.0.1:<port>/api; the documents it issues and its
// configuration are kept in the state file, so it can be stopped (to try the
// offline queue) and started again where it was.
#include "support/fake_facturacion.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port> [state.json]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string state = argc > 2 ? argv[2] : std::string();

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FakeFacturacion service(port);
    if (service.server.port() <= 0) {
        std::fprintf(stderr, "port %d is taken\n", port);
        return 1;
    }
    if (!state.empty()) {
        std::ifstream in(state);
        std::stringstream text;
        text << in.rdbuf();
        const auto saved = nlohmann::ordered_json::parse(text.str(), nullptr, false);
        if (saved.is_object()) {
            if (saved.contains("config"))
                service.setConfig(saved["config"]);
            if (saved.contains("documentos"))
                service.setDocumentos(saved["documentos"]);
        }
        service.setOnChange([&service, state]() {
            const nlohmann::ordered_json saved = {{"config", service.config()}, {"documentos", service.documentos()}};
            std::ofstream out(state + ".tmp");
            out << saved.dump(2);
            out.close();
            std::rename((state + ".tmp").c_str(), state.c_str());
        });
    }
    std::printf("%s\n", service.url().toStdString().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
