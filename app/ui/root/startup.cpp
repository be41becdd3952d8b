#include "ui/root/startup.h"

#include "data/app_database.h"
#include "ui/root/kalmora_app.h"
#include "ui/root/kalmora_root.h"
#include "ui/root/message_page.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

void reportFirstFrame(QMainWindow* window, std::function<void()> firstFrame)
{
    // Draw the content once into a pixmap, then let the host show it.
    QTimer::singleShot(0, window, [window, firstFrame = std::move(firstFrame)] {
        if (QWidget* content = window->centralWidget()) {
            content->resize(window->size());
            content->grab();
        }
        firstFrame();
    });
}

QCoro::Task<void> start(QPointer<QMainWindow> window, std::function<void()> firstFrame)
{
    QString failure;
    try {
        co_await AppDatabase::instance().init();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!window)
        co_return;
    QWidget* page = nullptr;
    if (failure.isEmpty()) {
        // A root that cannot be built must still leave the user a page
        // that says why, rather than a window that never appears.
        try {
            page = new KalmoraRoot(window);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
    }
    if (!page)
        page = new MessagePage(failure, window);
    window->setCentralWidget(page);
    reportFirstFrame(window, std::move(firstFrame));
}

} // namespace

void Startup::begin(QMainWindow* window, std::function<void()> firstFrame)
{
    KalmoraApp::configure();
    [[maybe_unused]] auto task = start(QPointer<QMainWindow>(window), std::move(firstFrame));
}
