// What a cashier feels, on the real screens offscreen, at several catalogue
// sizes (10, 1,000, 10,000, 100,000 products; every 50th inactive):
//   POS open to the first painted tiles; 20 scans at one every 300 ms, each
//   from the Enter key to the line in the cart; a one-word search from the
//   last key to the painted grid (the 250 ms wait included) and the awaited
//   page read alone; clearing the search to the painted grid; the products
//   screen from the last key of "SKU-012345" typed at 120 ms a key to the
//   painted list; the longest stall of the UI thread over all of it (the gap
//   between ticks of a 1 ms timer, less the millisecond; the build of each
//   screen counts); resident memory with the POS open. At 100,000 products
//   also the barcode lookup: the median of single lookups and the processor
//   time per lookup of the whole process beside the same statement on raw
//   sqlite3, idle and while as many busy processes as there are cores
//   compete for the machine, with the cost of a round trip to the database
//   thread and of two bare threads passing a turn (the machine's floor).
//
// Each size runs in a process of its own (memory figures are per process);
// without arguments the program runs them all and prints one table.
// "--products N" runs one size; "--lookups" adds the lookup figures to it,
// "--lookups-only" measures them alone.

#include "catalog_seed.h"

#include "data/app_database.h"
#include "data/product_repo.h"
#include "platform/wake_word.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/invoice_queue_provider.h"
#include "state/sync_provider.h"
#include "support/products_fixture.h"
#include "support/test_env.h"
#include "state/product_pages.h"
#include "services/invoicing/facturacion_service.h"
#include "core/fire_and_forget.h"
#include "platform/printing.h"
#include "services/labels/label_service.h"
#include "services/receipt/receipt_document.h"
#include "ui/pos/pos_screen.h"
#include "ui/products/product_list.h"
#include "ui/products/products_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/theme/theme_warmup.h"
#include "ui/widgets/barcode_search_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <malloc.h>
#include <mutex>
#include <cstring>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace CatalogSeed;

const QString company = QString::fromLatin1(companyId);
const QString branch = QString::fromLatin1(branchId);

double nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e6;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop until done() holds (at most 30 s), looking every
// millisecond; unlike QTest::qWaitFor it never sleeps between looks, so the
// loop answers events as the program's own loop does.
template <typename F>
bool until(F done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return done();
}

void waitMs(double ms)
{
    const double until_ = nowMs() + ms;
    until([&] { return nowMs() >= until_; });
}

// The time of the latest paint of a widget.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* w) { w->installEventFilter(this); }
    double last = -1;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            last = nowMs();
        return false;
    }
};

// The longest gap between the ticks of a 1 ms timer on the UI thread.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double t = nowMs();
            if (m_last >= 0)
                worst = std::max(worst, t - m_last - 1.0);
            m_last = t;
        });
        m_timer.start();
    }
    // Ends a phase: its worst stall is kept under its name.
    void phase(std::map<std::string, double>& out, const std::string& name)
    {
        out["stall " + name + " ms"] = worst;
        overall = std::max(overall, worst);
        worst = 0;
    }
    double worst = 0;
    double overall = 0;

private:
    QTimer m_timer;
    double m_last = -1;
};

// Painted after `from` with cond true at that paint.
template <typename F>
double paintedAfter(PaintClock& clock, double from, F cond)
{
    until([&] { return cond() && clock.last > from; });
    return clock.last - from;
}

// Scrolls a list to its end as a person dragging the scroll bar down does:
// the view asks for the next page each time it reaches the bottom, until the
// model has every row. Gives the rows listed.
int scrollToEnd(QListView* view)
{
    auto* model = qobject_cast<ProductPages*>(view->model());
    while (!model->isComplete()) {
        const int before = model->rowCount();
        view->scrollToBottom();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        const double asked = nowMs();
        until([&] { return model->rowCount() > before || model->isComplete() || nowMs() - asked > 50; });
        if (model->rowCount() == before && !model->isComplete()) {
            model->fetchMore({}); // the view had not laid out its new rows yet
            until([&] { return model->rowCount() > before || model->isComplete(); });
        }
    }
    view->scrollToBottom();
    waitMs(100);
    return model->rowCount();
}

// Types text through the event loop, one key every gapMs, as a scanner or a
// person does (QTest::keyClicks would run every key outside the loop).
void typeKeys(QWidget* target, const QString& text, double gapMs)
{
    for (const QChar ch : text) {
        const double start = nowMs();
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch)));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch)));
        until([&] { return nowMs() - start >= gapMs; });
    }
}

void pressKey(QWidget* target, Qt::Key key)
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

QStringList scanCodes(int count, int productCount)
{
    QStringList codes;
    for (int i = 1; codes.size() < count; ++i) {
        const int n = (i * 7919) % productCount;
        if (n % 50 != 0 && (n * 37) % 120 > 10)
            codes << barcodeOf(n);
    }
    return codes;
}

// ---- the barcode lookup beside raw sqlite3 -------------------------------

// Keeps a record from being optimised away.
void benchmarkSink(const Product& p)
{
    static volatile qsizetype total = 0;
    total = total + p.name.size();
}

struct LookupFigures {
    double medianMs = 0;
    double cpuPerLookupUs = 0;
    double rawMedianMs = 0;
    double rawCpuPerLookupUs = 0;
    double cpuRatio = 0; // the median of the rounds' ratios
    double tripCpuUs = 0; // a round trip to the database thread with nothing to do
    double bareTripCpuUs = 0; // two plain threads passing a turn: the machine's floor

    // The figures under their names, each after the prefix.
    void addTo(std::map<std::string, double>& out, const std::string& prefix) const
    {
        out[prefix + "lookup median ms"] = medianMs;
        out[prefix + "lookup raw median ms"] = rawMedianMs;
        out[prefix + "lookup cpu us"] = cpuPerLookupUs;
        out[prefix + "lookup raw cpu us"] = rawCpuPerLookupUs;
        out[prefix + "lookup cpu ratio"] = cpuRatio;
        out[prefix + "round trip cpu us"] = tripCpuUs;
        out[prefix + "bare round trip cpu us"] = bareTripCpuUs;
    }
};

// Two plain threads passing a turn back and forth through WakeWords: the
// least that any design with the lookup on another thread pays on this
// machine (two wake-ups), with no event loop, no queue and no SQL.
double bareTripCpuUs(int trips)
{
    WakeWord there;
    WakeWord back;
    std::thread other([&] {
        for (int i = 0; i < trips; ++i) {
            while (there.value() == std::uint32_t(i))
                there.waitWhile(std::uint32_t(i));
            back.bumpAndWakeOne();
        }
    });
    const double cpu = cpuMs();
    for (int i = 0; i < trips; ++i) {
        there.bumpAndWakeOne();
        while (back.value() == std::uint32_t(i))
            back.waitWhile(std::uint32_t(i));
    }
    const double spent = cpuMs() - cpu;
    other.join();
    return spent * 1000.0 / double(trips);
}

QCoro::Task<void> emptyTrips(int count)
{
    for (int i = 0; i < count; ++i) {
        auto work = [](SqlExecutor&) { return 1; };
        (void)co_await testDatabase().run(std::move(work));
    }
}

QCoro::Task<void> lookups(const QStringList& codes, std::vector<double>* each)
{
    const ProductRepo repo(testDatabase(), company, branch);
    for (const QString& code : codes) {
        const double t = nowMs();
        const std::optional<Product> p = co_await repo.byBarcode(code);
        each->push_back(nowMs() - t);
        if (!p)
            std::fprintf(stderr, "lookup missed %s\n", qPrintable(code));
    }
}

// Raw sqlite3 on a connection of its own, with the very statement of
// ProductRepo::byBarcode and the same record built by hand from the columns.
class RawLookup {
public:
    explicit RawLookup(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray lookupSql = ProductRepo::_barcodeLookupSql().toUtf8();
        sqlite3_prepare_v2(m_db, lookupSql.constData(), -1, &m_stmt, nullptr);
    }
    ~RawLookup()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    RawLookup(const RawLookup&) = delete;
    RawLookup& operator=(const RawLookup&) = delete;

    void find(const QString& code)
    {
        const QByteArray text = code.toUtf8();
        sqlite3_bind_text(m_stmt, 1, m_branch.constData(), int(m_branch.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_stmt, 2, m_company.constData(), int(m_company.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_stmt, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(m_stmt) == SQLITE_ROW)
            benchmarkSink(record());
        else
            std::fprintf(stderr, "raw lookup missed %s\n", qPrintable(code));
        sqlite3_reset(m_stmt);
    }

private:
    Product record() const
    {
        const auto text = [&](int col) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                                     sqlite3_column_bytes(m_stmt, col));
        };
        Product p;
        for (int col = 0; col < sqlite3_column_count(m_stmt); ++col) {
            const char* name = sqlite3_column_name(m_stmt, col);
            if (qstrcmp(name, "id") == 0)
                p.id = text(col);
            else if (qstrcmp(name, "company_id") == 0)
                p.companyId = text(col);
            else if (qstrcmp(name, "barcode") == 0)
                p.barcode = text(col);
            else if (qstrcmp(name, "sku") == 0)
                p.sku = text(col);
            else if (qstrcmp(name, "name") == 0)
                p.name = text(col);
            else if (qstrcmp(name, "description") == 0)
                p.description = text(col);
            else if (qstrcmp(name, "sale_price") == 0)
                p.salePrice = sqlite3_column_double(m_stmt, col);
            else if (qstrcmp(name, "cost_price") == 0)
                p.costPrice = sqlite3_column_double(m_stmt, col);
            else if (qstrcmp(name, "wholesale_price") == 0)
                p.wholesalePrice = sqlite3_column_double(m_stmt, col);
            else if (qstrcmp(name, "wholesale_min_qty") == 0)
                p.wholesaleMinQty = sqlite3_column_double(m_stmt, col);
            else if (qstrcmp(name, "min_stock") == 0)
                p.minStock = sqlite3_column_double(m_stmt, col);
            else if (qstrcmp(name, "active") == 0)
                p.active = sqlite3_column_int(m_stmt, col) == 1;
            else if (qstrcmp(name, "branch_stock") == 0)
                p.stock = sqlite3_column_double(m_stmt, col);
        }
        return p;
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    const QByteArray m_branch = branch.toUtf8();
    const QByteArray m_company = company.toUtf8();
};

// The machine's own noise (other work, the hypervisor) moves a single
// measurement by a factor of two here, so ours and raw take turns: rounds
// of the same codes, ours then raw then an empty round trip, and each figure
// is the median over the rounds (the ratio too: per round, then the median).
LookupFigures lookupFigures(const QString& file, int productCount)
{
    constexpr int rounds = 15;
    const QStringList codes = scanCodes(500, productCount);
    RawLookup raw(file);
    std::vector<double> each;
    std::vector<double> rawEach;
    runTask(lookups(codes, &each)); // warm the caches
    for (const QString& code : codes)
        raw.find(code);
    each.clear();

    std::vector<double> ours, rawCpu, ratios, trips, bareTrips;
    for (int round = 0; round < rounds; ++round) {
        double cpu = cpuMs();
        runTask(lookups(codes, &each));
        ours.push_back((cpuMs() - cpu) * 1000.0 / double(codes.size()));
        cpu = cpuMs();
        for (const QString& code : codes) {
            const double t = nowMs();
            raw.find(code);
            rawEach.push_back(nowMs() - t);
        }
        rawCpu.push_back((cpuMs() - cpu) * 1000.0 / double(codes.size()));
        ratios.push_back(ours.back() / rawCpu.back());
        cpu = cpuMs();
        runTask(emptyTrips(int(codes.size())));
        trips.push_back((cpuMs() - cpu) * 1000.0 / double(codes.size()));
        bareTrips.push_back(bareTripCpuUs(int(codes.size())));
    }
    LookupFigures f;
    f.medianMs = median(each);
    f.rawMedianMs = median(rawEach);
    f.cpuPerLookupUs = median(ours);
    f.rawCpuPerLookupUs = median(rawCpu);
    f.cpuRatio = median(ratios);
    f.tripCpuUs = median(trips);
    f.bareTripCpuUs = median(bareTrips);
    return f;
}

// As many processes as there are cores, each spinning until stopped: a
// competing load that is not counted in this process's processor time.
class CompetingLoad {
public:
    CompetingLoad()
    {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < cores; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (pid > 0)
                m_children.push_back(pid);
        }
    }
    ~CompetingLoad()
    {
        for (pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_children;
};


// ---- the sale, beside the same statements on raw sqlite3 -------------------

// Every statement the main connection runs while on, bound values written
// in.
struct StatementLog {
    std::mutex lock;
    std::vector<QByteArray> statements;
    std::atomic<bool> on{false};
};

int traced(unsigned type, void* context, void* p, void* x)
{
    auto* log = static_cast<StatementLog*>(context);
    if (!log->on.load())
        return 0;
    auto* statement = static_cast<sqlite3_stmt*>(p);
    std::lock_guard<std::mutex> hold(log->lock);
    if (type == SQLITE_TRACE_STMT) {
        const char* text = static_cast<const char*>(x);
        if (text && std::strncmp(text, "--", 2) == 0)
            return 0; // a trigger's: it runs again by itself
        char* expanded = sqlite3_expanded_sql(statement);
        log->statements.emplace_back(expanded ? expanded : sqlite3_sql(statement));
        sqlite3_free(expanded);
    }
    return 0;
}

// The statements replayed in order on a copy of the file as it was before
// the sale, with the program's pragmas; milliseconds.
double replayRaw(const QString& copy, const std::vector<QByteArray>& statements)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(copy).constData(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr,
                 nullptr, nullptr);
    // Warm as ours is: the same rows read once before, outside the clock.
    for (const QByteArray& sql : statements)
        if (sql.startsWith("SELECT"))
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    const double start = nowMs();
    for (const QByteArray& sql : statements) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "raw replay: %s: %s\n", error ? error : "?", sql.left(120).constData());
            sqlite3_free(error);
        }
    }
    const double ms = nowMs() - start;
    sqlite3_close(db);
    return ms;
}

// The cart of the scans checked out as cash: from the Enter on "Monto
// recibido" (the dialog's "Confirmar") to the painted after-sale dialog,
// beside the statements the program ran meanwhile, replayed on raw sqlite3.
void measureSale(std::map<std::string, double>& out, PosScreen* pos, CartProvider* cart, AuthProvider* auth,
                 SyncProvider* sync)
{
    if (cart->count() == 0)
        return;
    out["sale lines"] = cart->count();
    static StatementLog log;
    auto install = [](SqlExecutor& ex) {
        sqlite3_trace_v2(ex.handle(), SQLITE_TRACE_STMT, &traced, &log);
    };
    runTask(testDatabase().run(install));
    // The file as it is before the sale, for the raw side.
    QTemporaryDir rawDir;
    const QString copy = rawDir.filePath(QStringLiteral("raw.db"));
    {
        sqlite3* from = nullptr;
        sqlite3* to = nullptr;
        sqlite3_open_v2(QFile::encodeName(testDatabase().filePath()).constData(), &from,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open(QFile::encodeName(copy).constData(), &to);
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        sqlite3_close(to);
        sqlite3_close(from);
    }

    QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
    QWidget* checkout = nullptr;
    until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("checkoutDialog") && w->isVisible())
                checkout = w;
        return checkout != nullptr;
    });
    auto* received = checkout->findChild<QLineEdit*>(QStringLiteral("checkoutReceived"));
    until([&] { return received->hasFocus(); });
    waitMs(200);
    log.statements.clear();
    QWidget* after = nullptr;
    std::unique_ptr<PaintClock> afterPaint;
    double checkoutClosed = -1, cartEmptied = -1, afterShown = -1;
    const auto connection = QObject::connect(cart, &CartProvider::changed, pos, [&] {
        if (cart->count() == 0 && cartEmptied < 0)
            cartEmptied = nowMs();
    });
    log.on = true;
    const double confirmed = nowMs();
    pressKey(received, Qt::Key_Return);
    until([&] {
        if (checkoutClosed < 0 && !checkout->isVisible())
            checkoutClosed = nowMs();
        if (!after)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("afterSaleDialog") && w->isVisible()) {
                    after = w;
                    afterShown = nowMs();
                    afterPaint = std::make_unique<PaintClock>(w);
                    w->update();
                }
        return afterPaint && afterPaint->last > confirmed;
    });
    log.on = false;
    QObject::disconnect(connection);
    out["sale confirm to checkout closed ms"] = checkoutClosed - confirmed;
    out["sale confirm to cart emptied (sale stored) ms"] = cartEmptied - confirmed;
    out["sale confirm to after-sale dialog visible ms"] = afterShown - confirmed;
    out["sale confirm to after-sale dialog ms"] = afterPaint->last - confirmed;
    out["sale statements"] = double(log.statements.size());
    std::vector<double> raws;
    for (int i = 0; i < 3; ++i) {
        QTemporaryDir round;
        QFile::copy(copy, round.filePath(QStringLiteral("raw.db")));
        raws.push_back(replayRaw(round.filePath(QStringLiteral("raw.db")), log.statements));
    }
    out["sale same statements raw ms"] = median(raws);
    out["sale ratio to raw"] = out["sale confirm to after-sale dialog ms"] / median(raws);
    pressKey(after, Qt::Key_Escape);
    until([&] { return !after->isVisible(); });
    waitMs(100);
    // The step between the stored sale and the dialog, alone: the company
    // read again and the changes waiting for the sync server recounted.
    std::vector<double> reloads;
    for (int i = 0; i < 5; ++i) {
        const double start = nowMs();
        runTask(auth->reloadCompany());
        runTask(sync->refreshPending(QString::fromLatin1(CatalogSeed::companyId)));
        reloads.push_back(nowMs() - start);
    }
    out["sale step: company and sync count read again ms"] = median(reloads);
}

// ---- one size ------------------------------------------------------------

// The screen figures. The stall watch's 1 ms timer ticks only here: its
// work is the bench's, not the program's, and stays out of the lookups.
void measureScreens(std::map<std::string, double>& out, int productCount, AuthProvider* auth, CartProvider* cart,
                    SyncProvider* sync)
{
    StallWatch stalls;

    // POS open to the first painted tiles.
    QWidget window;
    window.resize(1366, 768);
    window.show();
    until([&] { return window.isVisible(); });
    // The program loads its fonts while the sign-in screen waits for a
    // person; a screen opens after that.
    until([] { return !qApp->findChild<ThemeWarmup*>(); });
    waitMs(100);
    out["rss empty MB"] = residentMb();
    out["sqlite heap, empty MB"] = double(sqlite3_memory_used()) / (1024.0 * 1024.0);
    // The watch keeps ticking: the build of the screen counts as a stall.
    stalls.worst = 0;
    const double opening = nowMs();
    static FacturacionCliente clienteFact{testDatabase()};
    static FacturacionService facturacion(testDatabase(), clienteFact);
    InvoiceQueueProvider queue(facturacion);
    auto* pos = new PosScreen(*auth, *cart, *sync, facturacion, queue, &window);
    pos->resize(window.size());
    auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
    PaintClock gridPaint(grid->viewport());
    out["pos built ms"] = nowMs() - opening;
    // As the shell does: made in one turn, shown in the next.
    QTimer showTimer;
    showTimer.setSingleShot(true);
    QObject::connect(&showTimer, &QTimer::timeout, pos, &QWidget::show);
    showTimer.start(0);
    out["pos open ms"] = paintedAfter(gridPaint, opening, [&] { return grid->model()->rowCount() > 0; });
    const int firstPage = grid->model()->rowCount();
    auto* pages = qobject_cast<ProductPages*>(grid->model());
    // When the screen asked for a list (the end of the 250 ms wait).
    double loadAsked = 0;
    QObject::connect(pages, &ProductPages::loadingChanged, pos, [&] {
        if (pages->isLoading())
            loadAsked = nowMs();
    });
    waitMs(500);
    out["rss pos MB"] = residentMb();
    stalls.phase(out, "pos open");

    // Twenty scans, one every 300 ms.
    QLineEdit* scanEdit = pos->scanField()->lineEdit();
    std::vector<double> scanTimes;
    double scannedAt = 0;
    int expected = 0;
    QObject::connect(cart, &CartProvider::changed, pos, [&] {
        if (cart->count() == expected && scannedAt > 0) {
            scanTimes.push_back(nowMs() - scannedAt);
            scannedAt = 0;
        }
    });
    const QStringList codes = scanCodes(20, productCount);
    for (const QString& code : codes) {
        const double start = nowMs();
        typeKeys(scanEdit, code, 2);
        expected = cart->count() + 1;
        scannedAt = nowMs();
        pressKey(scanEdit, Qt::Key_Return);
        until([&] { return nowMs() - start >= 300; });
    }
    until([&] { return !pos->isLoading(); });
    out["scan median ms"] = median(scanTimes);
    out["scan worst ms"] = scanTimes.empty() ? -1 : *std::max_element(scanTimes.begin(), scanTimes.end());
    out["scans landed"] = double(scanTimes.size());
    stalls.phase(out, "scans");

    // The bench's own copies and raw replays ran on this thread: the ticks
    // go on first, then the watch starts again.
    measureSale(out, pos, cart, auth, sync);
    waitMs(50);
    stalls.worst = 0;

    // A one-word search, from the last key to the painted grid.
    typeKeys(scanEdit, QStringLiteral("glori"), 60);
    const double searchKey = nowMs();
    typeKeys(scanEdit, QStringLiteral("a"), 0);
    const auto searched = [&] { return !pos->isLoading() && pages->filter().query == QStringLiteral("gloria"); };
    until(searched);
    out["search key to grid ms"] =
        grid->model()->rowCount() > 0 ? paintedAfter(gridPaint, searchKey, searched) : nowMs() - searchKey;
    out["search after the wait ms"] = (grid->model()->rowCount() > 0 ? gridPaint.last : nowMs()) - loadAsked;
    {
        const ProductRepo repo(testDatabase(), company, branch);
        ProductFilter filter;
        filter.query = QStringLiteral("gloria");
        filter.activeOnly = true;
        std::vector<double> reads;
        for (int i = 0; i < 15; ++i) {
            const double t = nowMs();
            (void)runTask(repo.page(filter, std::nullopt, ProductPages::pageSize));
            reads.push_back(nowMs() - t);
        }
        out["search page read ms"] = median(reads);
    }

    // Clearing the search (Escape, as the clear button).
    waitMs(300);
    const double cleared = nowMs();
    pressKey(scanEdit, Qt::Key_Escape);
    out["clear to grid ms"] = paintedAfter(gridPaint, cleared, [&] {
        return !pos->isLoading() && pages->filter().query.isEmpty() && grid->model()->rowCount() == firstPage;
    });
    out["clear after the wait ms"] = gridPaint.last - loadAsked;
    stalls.phase(out, "search and clear");

    // The whole catalogue scrolled through, then back to its top.
    out["pos rows scrolled"] = scrollToEnd(grid);
    out["rss pos scrolled to the end MB"] = residentMb();
    out["sqlite heap, pos scrolled MB"] = double(sqlite3_memory_used()) / (1024.0 * 1024.0);
    grid->scrollToTop();
    until([&] { return pages->isResident(0); });
    stalls.phase(out, "pos scrolling");
    delete pos;
    waitMs(100);
    stalls.worst = 0;

    // The products screen: "SKU-012345" at 120 ms a key.
    auto* products = new ProductsScreen(*auth, *sync, &window);
    products->resize(window.size());
    auto* list = products->listView();
    PaintClock listPaint(list->viewport());
    products->show();
    until([&] { return !products->loading(); });
    waitMs(300);
    auto* field = products->findChild<BarcodeSearchField*>(QStringLiteral("productSearch"))->lineEdit();
    const QString typed = productCount > 12345 ? QStringLiteral("SKU-012345") : QStringLiteral("SKU-000005");
    double productsLastKey = 0;
    typeKeys(field, typed.chopped(1), 120);
    productsLastKey = nowMs();
    typeKeys(field, typed.right(1), 0);
    out["products last key to list ms"] = paintedAfter(listPaint, productsLastKey, [&] {
        return products->model()->rowCount() == 1 && products->model()->productAt(0).sku == typed;
    });
    stalls.phase(out, "products screen");

    products->findChild<BarcodeSearchField*>(QStringLiteral("productSearch"))->clear();
    until([&] { return !products->loading() && products->model()->filter().query.isEmpty(); });
    waitMs(300);
    out["products rows scrolled"] = scrollToEnd(list);
    out["rss products scrolled to the end MB"] = residentMb();
    out["sqlite heap, products scrolled MB"] = double(sqlite3_memory_used()) / (1024.0 * 1024.0);
    {
        const struct mallinfo2 heap = mallinfo2();
        out["heap in use, products scrolled MB"] = double(heap.uordblks) / (1024.0 * 1024.0);
        out["heap free but kept, products scrolled MB"] = double(heap.fordblks) / (1024.0 * 1024.0);
        out["heap mapped, products scrolled MB"] = double(heap.hblkhd) / (1024.0 * 1024.0);
    }
    stalls.phase(out, "products scrolling");
    delete products;
    waitMs(100);
    stalls.worst = 0;

    // Documents: a receipt of 20 lines and 200 labels on A4 sheets, painted
    // on the UI thread as before and on a worker thread as the program does.
    {
        ReceiptContent receipt;
        receipt.company.id = company;
        receipt.company.name = QStringLiteral("Bodega Sol");
        receipt.company.ruc = QStringLiteral("20123456789");
        receipt.sale.id = QStringLiteral("s1");
        receipt.sale.series = QStringLiteral("NV01");
        receipt.sale.number = 12;
        receipt.sale.date = QDateTime::currentDateTime();
        for (int i = 0; i < 20; ++i) {
            SaleItem item;
            item.productName = QStringLiteral("Leche evaporada Gloria %1").arg(i);
            item.quantity = 1;
            item.unitPrice = 3.5;
            item.total = 3.5;
            receipt.sale.items.push_back(item);
            receipt.sale.total += 3.5;
        }
        receipt.sale.amountPaid = receipt.sale.total;
        QList<BulkLabel> labels;
        for (int i = 0; i < 200; ++i) {
            Product p;
            p.name = QStringLiteral("Gaseosa Inca Kola %1").arg(i);
            p.salePrice = 2.5;
            labels << BulkLabel{p, QStringLiteral("77502430%1").arg(i, 5, 10, QChar('0'))};
        }
        BulkOptions options;
        options.perSheet = 24;
        const PrintJob receiptJob = ReceiptDocument(receipt).pdfJob();
        const PrintJob labelsJob = LabelService::bulkJob(labels, options);
        for (const auto& [name, job] : {std::pair{"receipt", receiptJob}, std::pair{"200 labels", labelsJob}}) {
            waitMs(50);
            stalls.worst = 0;
            QTimer::singleShot(5, [job = job] { (void)Printing::renderPdf(job); });
            waitMs(400);
            out[std::string("stall ") + name + " on the UI thread ms"] = stalls.worst;
            stalls.worst = 0;
            bool done = false;
            fireAndForget([](PrintJob job, bool* done) -> QCoro::Task<void> {
                (void)co_await Printing::renderPdfAside(std::move(job));
                *done = true;
            }(job, &done));
            until([&] { return done; });
            waitMs(50);
            out[std::string("stall ") + name + " aside ms"] = stalls.worst;
        }
        stalls.worst = 0;
    }
    out["ui worst stall ms"] = stalls.overall;
}

int runSize(int productCount, bool screensToo, bool lookupsToo)
{
    const QString seed = seededFolder(productCount) + QStringLiteral("/kalmora.db");
    QTemporaryDir work;
    if (!QFile::copy(seed, work.filePath(QStringLiteral("kalmora.db"))))
        return 1;
    runTask(testDatabase().initAt(work.path()));
    ProductsFixture::rememberSession(company, QString::fromLatin1(userId), branch);
    std::map<std::string, double> out;

    auto auth = std::make_unique<AuthProvider>(testDatabase());
    until([&] { return !auth->loading(); });
    auto cart = std::make_unique<CartProvider>();
    auto sync = std::make_unique<SyncProvider>(testDatabase());
    if (screensToo)
        measureScreens(out, productCount, auth.get(), cart.get(), sync.get());

    if (lookupsToo) {
        const QString file = testDatabase().filePath();
        lookupFigures(file, productCount).addTo(out, "");
        CompetingLoad load;
        waitMs(200);
        lookupFigures(file, productCount).addTo(out, "loaded ");
    }

    for (const auto& [key, value] : out)
        std::printf("%s=%.3f\n", key.c_str(), value);
    std::fflush(stdout);
    sync.reset();
    cart.reset();
    auth.reset();
    runTask(testDatabase().close());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KalmoraApp::configure();
    ThemeWarmup::start(); // as the program does once its sign-in shows
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--products")));
    if (at > 0 && at + 1 < args.size())
        return runSize(args[at + 1].toInt(), !args.contains(QStringLiteral("--lookups-only")),
                       args.contains(QStringLiteral("--lookups")) || args.contains(QStringLiteral("--lookups-only")));

    // Every size in a process of its own, then one table.
    // "--sizes 10,100000,1000000" picks the sizes; the limits are checked at
    // the largest.
    std::vector<int> sizes{10, 1000, 10000, CatalogSeed::products};
    const int sizesAt = int(args.indexOf(QStringLiteral("--sizes")));
    if (sizesAt > 0 && sizesAt + 1 < args.size()) {
        sizes.clear();
        for (const QString& size : args[sizesAt + 1].split(QLatin1Char(',')))
            if (size.toInt() > 0)
                sizes.push_back(size.toInt());
        std::sort(sizes.begin(), sizes.end());
    }
    if (sizes.empty())
        return 1;
    std::map<int, std::map<QString, double>> figures;
    for (int size : sizes) {
        seededFolder(size); // made here, outside the timed child
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList childArgs{QStringLiteral("--products"), QString::number(size)};
        if (size == sizes.back())
            childArgs << QStringLiteral("--lookups");
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        child.waitForFinished(-1);
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const int eq = int(line.indexOf('='));
            if (eq > 0)
                figures[size][QString::fromUtf8(line.left(eq))] = line.mid(eq + 1).toDouble();
        }
    }
    QStringList keys;
    for (const auto& [size, values] : figures)
        for (const auto& [key, value] : values)
            if (!keys.contains(key))
                keys << key;
    std::printf("%-30s", "figure");
    for (int size : sizes)
        std::printf(" %12d", size);
    std::printf("\n");
    for (const QString& key : keys) {
        std::printf("%-30s", qPrintable(key));
        for (int size : sizes) {
            const auto it = figures[size].find(key);
            if (it == figures[size].end())
                std::printf(" %12s", "-");
            else
                std::printf(" %12.3f", it->second);
        }
        std::printf("\n");
    }
    const auto& big = figures[sizes.back()];
    const auto& small = figures[sizes.front()];
    const auto get = [](const std::map<QString, double>& m, const char* k) {
        const auto it = m.find(QString::fromLatin1(k));
        return it == m.end() ? 1e9 : it->second;
    };
    struct Limit {
        const char* key;
        double max;
    };
    const std::vector<Limit> limits{{"pos open ms", 50},
                                    {"clear after the wait ms", 50},
                                    {"scan worst ms", 16},
                                    {"search page read ms", 10},
                                    {"search key to grid ms", 300},
                                    {"products last key to list ms", 300},
                                    {"ui worst stall ms", 16},
                                    {"lookup median ms", 0.2},
                                    {"lookup cpu ratio", 2},
                                    {"loaded lookup cpu ratio", 2}};
    bool met = true;
    std::printf("\nat %d products:\n", sizes.back());
    for (const Limit& l : limits) {
        const double v = get(big, l.key);
        std::printf("  %-30s %10.3f  limit %8.3f  %s\n", l.key, v, l.max, v <= l.max ? "ok" : "MISSED");
        met = met && v <= l.max;
    }
    for (const char* scrolled : {"rss pos scrolled to the end MB", "rss products scrolled to the end MB"}) {
        const double ratio = get(big, scrolled) / get(big, "rss empty MB");
        std::printf("  %-30s %10.3f  limit %8.3f  %s\n", (std::string(scrolled).substr(4, 18) + " / empty").c_str(),
                    ratio, 1.5, ratio <= 1.5 ? "ok" : "MISSED");
        met = met && ratio <= 1.5;
    }
    const double memoryRatio = get(big, "rss pos MB") / get(small, "rss pos MB");
    std::printf("  %-30s %10.3f  limit %8.3f  %s\n", "rss ratio largest / smallest", memoryRatio, 1.5,
                memoryRatio <= 1.5 ? "ok" : "MISSED");
    met = met && memoryRatio <= 1.5;
    std::printf("cores: %ld, load average at the end: ", sysconf(_SC_NPROCESSORS_ONLN));
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("%s", loadavg.readAll().constData());
    return met ? 0 : 2;
}
