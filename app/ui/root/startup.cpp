#include "ui/root/startup.h"

#include "data/app_database.h"
#include "ui/root/kalmora_app.h"
#include "ui/root/kalmora_root.h"
#include "ui/root/message_page.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

// The run's database, a child of the window placed after the root, so that
// it goes after the screens.
class DatabaseOwner : public QObject {
public:
    AppDatabase db;
};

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

QCoro::Task<void> start(QPointer<QMainWindow> window, std::function<void()> firstFrame)
{
    QString failure;
    QString title;
    auto owner = std::make_unique<DatabaseOwner>();
    owner->setObjectName(QStringLiteral("kalmoraDatabase"));
    AppDatabase& database = owner->db;
    try {
        co_await database.init();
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
    reportFirstFrame(window, std::move(firstFrame));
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
    [[maybe_unused]] auto task = start(QPointer<QMainWindow>(window), std::move(firstFrame));
}
