/*
 * Checks the technical log against real files in temporary folders: its permissions, its size
 * limit, the text kept for background failures and the answer for a folder that does not exist.
 * The failure test follows the whole path, from a coroutine that throws, through fireAndForget, to
 * the last line of the file. That path finds its folder through the KALMORA_DATA_DIR environment
 * variable, so the test sets it before the failure and clears the failure log afterwards.
 */
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/technical_log.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {
QCoro::Task<void> failing(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    // Never reached, but it makes this function a coroutine: without it the throw would leave the
    // call itself, before fireAndForget had a task to watch.
    co_return;
}
} // namespace

class TestTechnicalLog : public QObject {
    Q_OBJECT
private slots:
    // Lines are appended to a private file; past 1 MB the older part moves
    // to kalmora.log.1, so the log never grows without end.
    void appendsPrivatelyAndKeepsItsSize()
    {
        QTemporaryDir folder;
        const QString log = TechnicalLog::filePath(folder.path());
        QVERIFY(TechnicalLog::write(folder.path(), QStringLiteral("primera línea | disk I/O error")));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(log).constData(), &info), 0);
        // The mask drops the file type bits of st_mode, leaving the permissions: read and write
        // for the owner, nothing for others.
        QCOMPARE(info.st_mode & 0777, 0600u);

        const QString line(2000, QLatin1Char('x'));
        // 600 lines of 2000 characters are at least 1,200,000 bytes, past the 1,048,576 limit, so
        // the first line must have moved to the older file.
        for (int i = 0; i < 600; ++i)
            QVERIFY(TechnicalLog::write(folder.path(), line));
        QVERIFY(QFileInfo(log).size() <= 1024 * 1024);
        QVERIFY(QFileInfo::exists(log + ".1"));
        QFile older(log + ".1");
        QVERIFY(older.open(QIODevice::ReadOnly));
        QVERIFY(older.readAll().contains("primera línea | disk I/O error"));
    }

    // A background task's failure, whatever its type, ends up in the data
    // folder's log with what support needs (an SqlError's detail too).
    void backgroundFailuresAreWrittenDown_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("line");
        QTest::newRow("sql") << std::make_exception_ptr(SqlError(QStringLiteral("No se pudo guardar."),
                                                                 QStringLiteral("UNIQUE constraint failed")))
                             << QStringLiteral("background task failed: No se pudo guardar. | UNIQUE constraint failed");
        QTest::newRow("app") << std::make_exception_ptr(StateError(QStringLiteral("La base de datos no está abierta.")))
                             << QStringLiteral("background task failed: La base de datos no está abierta.");
        QTest::newRow("std") << std::make_exception_ptr(std::out_of_range("index 7"))
                             << QStringLiteral("background task failed: index 7");
        // An int carries no message, so a fixed text stands in for it.
        QTest::newRow("other") << std::make_exception_ptr(42)
                               << QStringLiteral("background task failed: an exception of unknown type");
    }

    void backgroundFailuresAreWrittenDown()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, line);
        QTemporaryDir folder;
        const QByteArray previous = qgetenv("KALMORA_DATA_DIR");
        qputenv("KALMORA_DATA_DIR", folder.path().toUtf8());
        TechnicalLog::catchBackgroundFailures();
        // No event loop runs after this call, so the line has to be in the file by the time it
        // returns.
        fireAndForget(failing(failure));
        setBackgroundFailureLog({});
        qputenv("KALMORA_DATA_DIR", previous);
        QFile log(TechnicalLog::filePath(folder.path()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // Only the end is compared, which leaves room for text before the message; trimmed() drops
        // the line break.
        QVERIFY2(text.trimmed().endsWith(line), qPrintable(text));
    }

    void missingFolderStillGoesToStandardError()
    {
        QTemporaryDir parent;
        QVERIFY(!TechnicalLog::write(parent.filePath("no-existe"), QStringLiteral("sin carpeta")));
        QVERIFY(!QFileInfo::exists(parent.filePath("no-existe")));
    }
};

QTEST_GUILESS_MAIN(TestTechnicalLog)
#include "test_technical_log.moc"
