// Start-up to a usable sign-in against a bare Qt window, on catalogues of
// several sizes (catalog_seed.h), each start a process of its own:
//   bare: a QMainWindow with an empty page, from the process's start to its
//     first paint;
//   program: the program's own start-up (Startup::begin: theme, database
//     opened, the root and its sign-in), from the process's start to the
//     first paint of the window it shows;
// each as a normal start (the day's check already done) and as the first
// start of the day (the check due: it runs beside the sign-in, and its end
// is timed too), and the same first start with the check run by the opening
// before anything is shown, as the program did before.
//
//   ./build/out/bench_startup [--sizes 10,100000,1000000] [--rounds 5]
// Prints medians over the rounds and the ratio to the bare window; exit 2
// when the normal start at the largest size is above 1.5 times the bare one.

#include "catalog_seed.h"

#include "data/app_database.h"
#include "support/test_env.h"
#include "ui/root/kalmora_app.h"
#include "ui/root/kalmora_root.h"
#include "ui/root/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace {

// Reports the first paint of a widget once it is shown.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* w, std::function<void()> painted) : m_painted(std::move(painted))
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && m_painted) {
            auto painted = std::exchange(m_painted, {});
            QTimer::singleShot(0, this, painted);
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_painted;
};

// The child's side: starts, prints "ms=<since main>" at its first painted
// frame (and "checked=<ms>" when the day's check ends), then quits.
int child(const QString& mode, QElapsedTimer& sinceMain)
{
    QMainWindow window;
    window.resize(1366, 768);
    const auto done = [&](const char* what) {
        std::printf("%s=%.3f\n", what, double(sinceMain.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    };
    if (mode == QStringLiteral("bare")) {
        auto* page = new QWidget(&window);
        window.setCentralWidget(page);
        FirstPaint first(page, [&] {
            done("ms");
            qApp->quit();
        });
        window.show();
        return qApp->exec();
    }
    if (mode == QStringLiteral("phases")) {
        // Startup's steps one after the other, each timed.
        KalmoraApp::configure();
        done("configured");
        runTask(testDatabase().init());
        done("opened");
        auto* root = new KalmoraRoot(testDatabase(), &window);
        window.setCentralWidget(root);
        done("root built");
        FirstPaint first(root, [&] {
            done("painted");
            qApp->quit();
        });
        window.show();
        const int code = qApp->exec();
        testDatabase().shutdown();
        return code;
    }
    if (mode == QStringLiteral("inline")) {
        // The check run by the opening, before anything is shown.
        testDatabase().setStartupCheckBeside(false);
        runTask(testDatabase().init());
        done("opened");
        runTask(testDatabase().close());
        return 0;
    }
    std::unique_ptr<FirstPaint> first;
    bool painted = false;
    Startup::begin(&window, [&] {
        first = std::make_unique<FirstPaint>(window.centralWidget(), [&] {
            done("ms");
            painted = true;
        });
        window.show();
    });
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (painted && testDatabase().isOpen() && !testDatabase().startupCheckDue()) {
            done("checked");
            look.stop();
            qApp->quit();
        }
    });
    look.start();
    return qApp->exec();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A data folder holding a copy of the seeded file (made once), the day's
// check done or due.
void prepare(const QString& seed, const QString& folder, bool checkDue)
{
    if (!QFile::exists(folder + QStringLiteral("/kalmora.db")))
        QFile::copy(seed, folder + QStringLiteral("/kalmora.db"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(folder + QStringLiteral("/kalmora.db")).constData(), &db);
    const QString day = checkDue ? QStringLiteral("2001-01-01") : QDate::currentDate().toString(Qt::ISODate);
    const QByteArray sql = QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES ('%1', '%2')")
                               .arg(AppDatabase::integrityCheckPref(), day)
                               .toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::map<QString, double> runChild(const QString& mode, const QString& folder)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KALMORA_DATA_DIR"), folder);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    std::map<QString, double> figures;
    while (process.state() != QProcess::NotRunning || process.canReadLine()) {
        if (!process.canReadLine() && !process.waitForReadyRead(60000))
            break;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            const int eq = int(line.indexOf('='));
            if (eq > 0)
                figures[QString::fromUtf8(line.left(eq))] = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    process.waitForFinished(60000);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childAt = int(args.indexOf(QStringLiteral("--child")));
    if (childAt > 0 && childAt + 1 < args.size()) {
        // The program's start-up sets the theme up itself.
        if (args[childAt + 1] == QStringLiteral("inline"))
            KalmoraApp::configure();
        return child(args[childAt + 1], sinceMain);
    }

    std::vector<int> sizes{10, CatalogSeed::products};
    const int sizesAt = int(args.indexOf(QStringLiteral("--sizes")));
    if (sizesAt > 0 && sizesAt + 1 < args.size()) {
        sizes.clear();
        for (const QString& size : args[sizesAt + 1].split(QLatin1Char(',')))
            if (size.toInt() > 0)
                sizes.push_back(size.toInt());
    }
    const int roundsAt = int(args.indexOf(QStringLiteral("--rounds")));
    const int rounds = roundsAt > 0 && roundsAt + 1 < args.size() ? std::max(1, args[roundsAt + 1].toInt()) : 5;
    bool met = true;
    std::printf("%-10s %9s %9s %7s %9s %7s %11s %11s\n", "products", "bare", "normal", "ratio", "day's", "ratio",
                "check end", "check first");
    for (int size : sizes) {
        const QString seed = CatalogSeed::seededFolder(size) + QStringLiteral("/kalmora.db");
        QTemporaryDir folder;
        std::vector<double> bare, normal, first, checked, inlined;
        // Taking turns, so that each side meets the same stretch of a shared
        // machine.
        for (int round = 0; round < rounds; ++round) {
            bare.push_back(runChild(QStringLiteral("bare"), folder.path())[QStringLiteral("ms")]);
            prepare(seed, folder.path(), false);
            normal.push_back(runChild(QStringLiteral("program"), folder.path())[QStringLiteral("ms")]);
            prepare(seed, folder.path(), true);
            const auto day = runChild(QStringLiteral("program"), folder.path());
            first.push_back(day.at(QStringLiteral("ms")));
            checked.push_back(day.at(QStringLiteral("checked")));
            prepare(seed, folder.path(), true);
            inlined.push_back(runChild(QStringLiteral("inline"), folder.path())[QStringLiteral("opened")]);
        }
        std::map<QString, std::vector<double>> phases;
        for (int round = 0; round < rounds; ++round) {
            prepare(seed, folder.path(), false);
            for (const auto& [key, value] : runChild(QStringLiteral("phases"), folder.path()))
                phases[key].push_back(value);
        }
        const double b = median(bare), n = median(normal), f = median(first);
        std::printf("%-10d %9.1f %9.1f %7.2f %9.1f %7.2f %11.1f %11.1f\n", size, b, n, n / b, f, f / b,
                    median(checked), median(inlined));
        std::printf("%-10s steps of a normal start (ms from the process's start):", "");
        for (const char* step : {"configured", "opened", "root built", "painted"})
            std::printf(" %s %.1f", step, median(phases[QString::fromLatin1(step)]));
        std::printf("\n");
        if (size == sizes.back())
            met = n / b <= 1.5;
    }
    std::printf("(ms from the process's start: bare window's first paint; the program's first painted sign-in on "
                "a normal start and on the day's first start, and the end of that day's check beside it; the "
                "opening alone with the check run first)\n");
    return met ? 0 : 2;
}
