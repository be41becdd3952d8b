/*
 * Exercises TechnicalLog::write on real folders: the mode of the file, the move of older lines to
 * a second file, and the false result when the folder does not exist.
 */
#include "platform/technical_log.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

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
        QCOMPARE(info.st_mode & 0777, 0600u);

        const QString line(2000, QLatin1Char('x'));
        // 600 lines of 2000 characters make 1,200,000 bytes, past the limit of 1,048,576 but far
        // below twice that. One move is therefore expected, and the first line must still be in
        // the .1 file.
        for (int i = 0; i < 600; ++i)
            QVERIFY(TechnicalLog::write(folder.path(), line));
        QVERIFY(QFileInfo(log).size() <= 1024 * 1024);
        QVERIFY(QFileInfo::exists(log + ".1"));
        QFile older(log + ".1");
        QVERIFY(older.open(QIODevice::ReadOnly));
        QVERIFY(older.readAll().contains("primera línea | disk I/O error"));
    }

    void missingFolderStillGoesToStandardError()
    {
        QTemporaryDir parent;
        QVERIFY(!TechnicalLog::write(parent.filePath("no-existe"), QStringLiteral("sin carpeta")));
        // A failed write must not create the folder either.
        QVERIFY(!QFileInfo::exists(parent.filePath("no-existe")));
    }
};

QTEST_GUILESS_MAIN(TestTechnicalLog)
#include "test_technical_log.moc"
