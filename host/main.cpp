// The kalmora program: the window, the native plug-ins and the event loop.
// Everything else lives in the application module data/app.so.

#include "host_window.h"
#include "module/module_api.h"
#include "plugin_registry.h"
#include "windows_integration.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>
#include <vector>

namespace {

// Called back by the module; context must be the HostWindow passed in the KalmoraHost structure.
// The window stays hidden until then.
void showWindow(void* context)
{
    auto* window = static_cast<HostWindow*>(context);
    window->showNormal();
    window->activateWindow();
}

int fail(const char* message)
{
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    return 1;
}

} // namespace

// Starts up in a fixed order: console and COM before QApplication, then the plug-ins and the
// hidden window, then the module, which gets pointers to them. What is handed over are locals of
// main, so they live until the event loop has ended. Any failure gives exit code 1.
int main(int argc, char** argv)
{
    WindowsIntegration::attachConsole();
    WindowsIntegration::initialiseCom();
    QApplication app(argc, argv);

    // The module's start-up arguments: all but the program path, as UTF-8.
    std::vector<QByteArray> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        arguments.push_back(all.at(i).toUtf8());
    // These pointers borrow the bytes held by arguments, which must stay unchanged while the
    // module may use them.
    std::vector<const char*> argvUtf8;
    for (const QByteArray& a : arguments)
        argvUtf8.push_back(a.constData());
    // The null ends the list but is not counted in the number passed to entry.
    argvUtf8.push_back(nullptr);

    PluginRegistry plugins;
    if (!plugins.registerAll())
        return 1;
    std::vector<QByteArray> pluginNames;
    for (const QString& name : plugins.names())
        pluginNames.push_back(name.toUtf8());
    std::vector<const char*> pluginList;
    for (const QByteArray& n : pluginNames)
        pluginList.push_back(n.constData());
    // This list is passed without a count, so the null is its only end mark.
    pluginList.push_back(nullptr);

    HostWindow window;

    QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    if (!module.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(module.errorString()));
        return fail("Failed to create view controller.");
    }
    auto entry = reinterpret_cast<KalmoraModuleMain>(module.resolve(kalmoraModuleEntry));
    if (!entry)
        return fail("Failed to create view controller.");

    const KalmoraHost host{kalmoraModuleApiVersion, &window, pluginList.data(), &window, &showWindow};
    if (entry(&host, static_cast<int>(arguments.size()), argvUtf8.data()) != 0)
        return fail("Failed to create view controller.");

    const int code = app.exec();
    WindowsIntegration::uninitialiseCom();
    return code == 0 ? 0 : 1;
}
