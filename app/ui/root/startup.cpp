#include "ui/root/startup.h"

#include "core/fire_and_forget.h"
#include "data/app_database.h"
#include "ui/root/kalmora_app.h"
#include "ui/root/kalmora_root.h"
#include "ui/root/message_page.h"
#include "ui/theme/theme_warmup.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace {

// then runs once the host has the first frame.
void reportFirstFrame(QMainWindow* window, std::function<void()> firstFrame, std::function<void()> then = {})
{
    // Draw the content once into a pixmap, then let the host show it.
    QTimer::singleShot(0, window, [window, firstFrame = std::move(firstFrame), then = std::move(then)] {
        if (QWidget* content = window->centralWidget()) {
            content->resize(window->size());
            content->grab();
        }
        firstFrame();
        // The screens' fonts and images load while the sign-in waits for a
        // person, no longer in front of its first frame.
        ThemeWarmup::start();
        if (then)
            then();
    });
}

QString damagedTitle()
{
    return QStringLiteral("Kalmora no puede seguir con sus datos");
}

QString titleFor(const std::exception& e)
{
    if (auto open = dynamic_cast<const DatabaseOpenError*>(&e)) {
        if (open->cause() == DatabaseOpenError::Cause::AlreadyOpen)
            return QStringLiteral("Kalmora ya está abierto");
    }
    return QStringLiteral("Kalmora no puede abrir sus datos");
}

// The progress of the start-up's integrity check, in the window's status
// bar from the first frame until the check has ended.
QPointer<QProgressBar> checkProgress(QMainWindow* window)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("startupCheckProgress"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("Revisando la base de datos: %p %"));
    bar->setTextVisible(true);
    window->statusBar()->addWidget(bar, 1);
    return bar;
}

// The start-up's integrity check left to run while the window shows. A
// damaged file's page comes through the damage handler.
QCoro::Task<void> checkBeside(QPointer<QMainWindow> window, QPointer<QProgressBar> shown)
{
    std::function<void(int)> progress = [shown](int percent) {
        if (shown)
            shown->setValue(percent);
    };
    co_await AppDatabase::instance().runStartupCheck(std::move(progress));
    if (window)
        window->setStatusBar(nullptr);
}

QCoro::Task<void> start(QPointer<QMainWindow> window, std::function<void()> firstFrame, QCoro::Task<void> opening)
{
    QString failure;
    QString title;
    try {
        co_await std::move(opening);
    } catch (const std::exception& e) {
        failure = errorText(e);
        title = titleFor(e);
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
            title = QStringLiteral("Kalmora no pudo empezar");
        }
    }
    if (!page)
        page = new MessagePage(title, failure, window);
    window->setCentralWidget(page);
    // Damage that SQLite or the day's check finds while the program runs:
    // writing has stopped, and the damaged file's page takes the place of
    // every screen.
    auto showDamage = [window](const DatabaseOpenError& e) {
        if (window)
            window->setCentralWidget(new MessagePage(damagedTitle(), e.text(), window));
    };
    AppDatabase::instance().onDamage(showDamage);
    std::function<void()> then;
    if (AppDatabase::instance().startupCheckDue()) {
        // Shown in the first frame; the check starts once it is up.
        const QPointer<QProgressBar> bar = checkProgress(window);
        then = [window, bar] { fireAndForget(checkBeside(window, bar)); };
    }
    reportFirstFrame(window, std::move(firstFrame), std::move(then));
}

} // namespace

void Startup::begin(QMainWindow* window, std::function<void()> firstFrame)
{
    // The database opens on its own thread while the theme is set up here.
    // The day's check runs while the sign-in shows (writes wait for it).
    AppDatabase::instance().setStartupCheckBeside(true);
    QCoro::Task<void> opening = AppDatabase::instance().init();
    KalmoraApp::configure();
    // The database is closed and its thread joined when the event loop
    // ends, while QtSql and the application object still exist.
    if (auto* app = QCoreApplication::instance()) {
        static bool connected = false;
        if (!connected) {
            connected = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { AppDatabase::instance().shutdown(); });
        }
    }
    [[maybe_unused]] auto task = start(QPointer<QMainWindow>(window), std::move(firstFrame), std::move(opening));
}
