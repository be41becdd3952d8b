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

// The run's database, a child of the window placed after the root, so that
// it goes after the screens.
class DatabaseOwner : public QObject {
public:
    AppDatabase db;
};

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
QCoro::Task<void> checkBeside(QPointer<QMainWindow> window, QPointer<QProgressBar> shown, AppDatabase& db)
{
    std::function<void(int)> progress = [shown](int percent) {
        if (shown)
            shown->setValue(percent);
    };
    co_await db.runStartupCheck(std::move(progress));
    if (window)
        window->setStatusBar(nullptr);
}

QCoro::Task<void> start(QPointer<QMainWindow> window, std::function<void()> firstFrame, QCoro::Task<void> opening,
                        std::unique_ptr<DatabaseOwner> owner)
{
    AppDatabase& database = owner->db;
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
    // Damage that SQLite or the day's check finds while the program runs:
    // writing has stopped, and the damaged file's page takes the place of
    // every screen.
    auto showDamage = [window](const DatabaseOpenError& e) {
        if (window)
            window->setCentralWidget(new MessagePage(damagedTitle(), e.text(), window));
    };
    database.onDamage(showDamage);
    QWidget* page = nullptr;
    if (failure.isEmpty()) {
        // A root that cannot be built must still leave the user a page
        // that says why, rather than a window that never appears.
        try {
            page = new KalmoraRoot(database, window);
        } catch (const std::exception& e) {
            failure = errorText(e);
            title = QStringLiteral("Kalmora no pudo empezar");
        }
    }
    if (!page)
        page = new MessagePage(title, failure, window);
    window->setCentralWidget(page);
    owner->setParent(window);
    (void)owner.release();
    std::function<void()> then;
    if (database.startupCheckDue()) {
        // Shown in the first frame; the check starts once it is up.
        const QPointer<QProgressBar> bar = checkProgress(window);
        then = [window, bar, &database] { fireAndForget(checkBeside(window, bar, database)); };
    }
    reportFirstFrame(window, std::move(firstFrame), std::move(then));
}

} // namespace

AppDatabase* Startup::database(const QMainWindow* window)
{
    QObject* owner =
        window ? window->findChild<QObject*>(QStringLiteral("kalmoraDatabase"), Qt::FindDirectChildrenOnly) : nullptr;
    return owner ? &static_cast<DatabaseOwner*>(owner)->db : nullptr;
}

void Startup::begin(QMainWindow* window, std::function<void()> firstFrame)
{
    // The database opens on its own thread while the theme is set up here.
    // The day's check runs while the sign-in shows (writes wait for it).
    auto owner = std::make_unique<DatabaseOwner>();
    owner->setObjectName(QStringLiteral("kalmoraDatabase"));
    owner->db.setStartupCheckBeside(true);
    QCoro::Task<void> opening = owner->db.init();
    KalmoraApp::configure();
    // The databases are closed and their threads joined when the event loop
    // ends, while QtSql and the application object still exist.
    if (auto* app = QCoreApplication::instance()) {
        static bool connected = false;
        if (!connected) {
            connected = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &AppDatabase::shutdownAll);
        }
    }
    [[maybe_unused]] auto task =
        start(QPointer<QMainWindow>(window), std::move(firstFrame), std::move(opening), std::move(owner));
}
