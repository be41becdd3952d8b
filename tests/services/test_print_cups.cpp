#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/app_database.h"
#include "platform/printing.h"
#include "services/receipt/receipt_paper.h"
#include "services/receipt/receipt_service.h"
#include "support/test_env.h"
#include "pdf_reader.h"

using pdf_reader::PdfFile;

// Prints receipts by printer name, for real: a private CUPS server (its own
// configuration, spool and port under a temporary folder, never the
// system's) with a queue backed by cups-pdf, whose PDF files are read back.
class TestPrintCups : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    quint16 m_port = 0;
    QString m_queue;
    QString m_outDir;
    bool m_createdOutDir = false;
    // Every PDF file of the output folder as last seen, with its time: a job
    // may reuse the name of a file left there by an earlier run.
    QHash<QString, QDateTime> m_before;
    QStringList m_printed;
    std::unique_ptr<OpenDatabase> m_db;

    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    static QString fileText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Where cups-pdf puts the files of the user who prints.
    static QString outputFolder()
    {
        QString out = QStringLiteral("${HOME}/PDF"); // its built-in default
        for (const QString& line : fileText(QStringLiteral("/etc/cups/cups-pdf.conf")).split(u'\n')) {
            const auto m = QRegularExpression(QStringLiteral("^\\s*Out\\s+(\\S+)")).match(line);
            if (m.hasMatch())
                out = m.captured(1);
        }
        const passwd* user = getpwuid(geteuid());
        if (!user)
            return {};
        out.replace(QStringLiteral("${HOME}"), QString::fromLocal8Bit(user->pw_dir));
        out.replace(QStringLiteral("${USER}"), QString::fromLocal8Bit(user->pw_name));
        return out.contains(u'$') ? QString() : out;
    }

    bool write(const QString& name, const QString& text)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
    }

    QString errorLog() const { return fileText(m_dir.filePath(QStringLiteral("log/error_log"))).right(3000); }

    QStringList pdfFiles() const
    {
        return QDir(m_outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }

    // The PDF files cups-pdf wrote since the last call, once every job of the
    // queue has completed.
    QStringList waitForPrintedFiles(int count)
    {
        QStringList fresh;
        for (int i = 0; i < 300; ++i) {
            QTest::qWait(200);
            const QString pending = pdf_reader::run(QStringLiteral("lpstat"),
                                                    {QStringLiteral("-h"), server(), QStringLiteral("-o"), m_queue});
            fresh.clear();
            for (const QString& name : pdfFiles()) {
                const QString path = QDir(m_outDir).filePath(name);
                const auto seen = m_before.constFind(name);
                if (seen == m_before.constEnd() || *seen != QFileInfo(path).lastModified())
                    fresh << path;
            }
            if (pending.trimmed().isEmpty() && fresh.size() >= count)
                break;
        }
        for (const QString& path : fresh)
            m_before.insert(QFileInfo(path).fileName(), QFileInfo(path).lastModified());
        m_printed << fresh;
        return fresh;
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("cups-pdf only writes files when CUPS runs as root; this test needs root");
        const QStringList needed{"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat",
                                 "/usr/lib/cups/backend/cups-pdf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd",
                                 "/usr/bin/gs"};
        for (const QString& path : needed)
            if (!QFile::exists(path))
                QSKIP(qPrintable(QStringLiteral("%1 is missing (scripts/setup installs cups and "
                                                "printer-driver-cups-pdf)").arg(path)));
        const QStringList missing = pdf_reader::missingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("missing %1").arg(missing.join(QStringLiteral(", ")))));
        m_outDir = outputFolder();
        if (m_outDir.isEmpty())
            QSKIP("the output folder of /etc/cups/cups-pdf.conf cannot be worked out");
        m_createdOutDir = !QFileInfo::exists(m_outDir);
        for (const QString& name : pdfFiles())
            m_before.insert(name, QFileInfo(QDir(m_outDir).filePath(name)).lastModified());

        // Filters run as an unprivileged user: the folders must be readable.
        const QString root = m_dir.path();
        for (const char* sub : {"conf", "conf/ppd", "spool", "tmp", "cache", "state", "log"})
            QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
        chmod(QFile::encodeName(root).constData(), 0755);
        for (const char* sub : {"conf", "conf/ppd", "spool", "cache", "state", "log"})
            chmod(QFile::encodeName(m_dir.filePath(QString::fromLatin1(sub))).constData(), 0755);
        chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))).constData(), 01777);

        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                QSKIP("no free local port");
            m_port = probe.serverPort();
        }
        QVERIFY(write(QStringLiteral("conf/cups-files.conf"),
                      QStringLiteral("ServerRoot %1/conf\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                                     "StateDir %1/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                     "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                     "PageLog %1/log/page_log\nSystemGroup root\nFileDevice No\n")
                          .arg(root)));
        QVERIFY(write(QStringLiteral("conf/cupsd.conf"),
                      QStringLiteral("Listen 127.0.0.1:%1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                     "DefaultAuthType None\n"
                                     "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                                     "<Location /admin>\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                          .arg(m_port)));

        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                      {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.filePath(QStringLiteral("conf/cupsd.conf")),
                       QStringLiteral("-s"), m_dir.filePath(QStringLiteral("conf/cups-files.conf"))});
        if (!m_cupsd.waitForStarted(10000))
            QSKIP(qPrintable(QStringLiteral("cupsd cannot be started: %1").arg(m_cupsd.errorString())));
        bool up = false;
        for (int i = 0; i < 100 && !up && m_cupsd.state() == QProcess::Running; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            up = socket.waitForConnected(100);
            if (!up)
                QTest::qWait(100);
        }
        if (!up)
            QSKIP(qPrintable(QStringLiteral("cupsd did not come up: %1 %2")
                                 .arg(QString::fromUtf8(m_cupsd.readAll()), errorLog())));

        m_queue = QStringLiteral("Kalmora_Recibos_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        const QString added = pdf_reader::run(
            QStringLiteral("/usr/sbin/lpadmin"),
            {QStringLiteral("-h"), server(), QStringLiteral("-p"), m_queue, QStringLiteral("-E"), QStringLiteral("-v"),
             QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"),
             // The other PostScript renderers drop the fonts' text mapping,
             // and the printed file could not be read back as text.
             QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")});
        Q_UNUSED(added);
        const QString listed = pdf_reader::run(QStringLiteral("lpstat"), {QStringLiteral("-h"), server(), QStringLiteral("-p")});
        if (!listed.contains(m_queue))
            QSKIP(qPrintable(QStringLiteral("the cups-pdf queue could not be added: %1").arg(errorLog())));

        // Everything the printing layer asks CUPS goes to this server.
        qputenv("CUPS_SERVER", server().toUtf8());
        m_db = std::make_unique<OpenDatabase>();
    }

    void cleanupTestCase()
    {
        m_db.reset();
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
        // Remove what this test printed, and the folder when it made it.
        for (const QString& path : m_printed)
            QFile::remove(path);
        if (m_createdOutDir)
            QDir().rmdir(m_outDir);
    }

    void queueIsListed()
    {
        QVERIFY2(Printing::printerNames().contains(m_queue), qPrintable(Printing::printerNames().join(u',')));
    }

    void receiptPrintsByNameWithoutDialog()
    {
        Printing::clearDialogAnswers();
        Company company;
        company.name = QStringLiteral("Bodega Sol");
        company.ruc = QStringLiteral("20123456789");
        company.printerName = QStringLiteral(" %1 ").arg(m_queue);
        Sale sale;
        sale.series = QStringLiteral("NV01");
        sale.number = 31;
        sale.date = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
        sale.customerName = QStringLiteral("Cliente Varios");
        sale.userName = QStringLiteral("Ana");
        sale.subtotal = 16.95;
        sale.tax = 3.05;
        sale.total = 20;
        sale.amountPaid = 20;
        SaleItem item;
        item.productName = QStringLiteral("Leche Gloria 400g");
        item.quantity = 4;
        item.unitPrice = 5;
        item.total = 20;
        sale.items.push_back(item);

        // No dialog is registered here: had printing fallen back to one, it
        // would have failed.
        runTask(ReceiptService::printTicket(company, sale, std::nullopt));
        QCOMPARE(Printing::answeredDialogs(), 0);

        const QStringList printed = waitForPrintedFiles(1);
        QVERIFY2(printed.size() == 1, qPrintable(errorLog()));
        const PdfFile pdf(printed.first());
        const QStringList lines = pdf.lines();
        QVERIFY2(pdf_reader::firstOutOfOrder(lines, {"BODEGA SOL", "NOTA DE VENTA", "NV01-00000031",
                                                     "Leche Gloria 400g", "4 x S/ 5.00 S/ 20.00", "TOTAL: S/ 20.00",
                                                     "Documento interno - no constituye comprobante fiscal"}) < 0,
                 qPrintable(lines.join(u'\n')));
        QCOMPARE(pdf.codes(), QStringList{ReceiptService::qrData(company, sale)});
        // The job asked for the roll's paper: 80 mm wide.
        QVERIFY2(qAbs(pdf.pageSize().width() - 80 * 72 / 25.4) < 2, qPrintable(QString::number(pdf.pageSize().width())));
    }

    void sharedSheetMovesOnAfterPrintingByName()
    {
        runTask(ReceiptPaper::save(ReceiptPaper::a4Two));
        runTask(ReceiptPaper::setSlot(0));
        Company company;
        company.name = QStringLiteral("Bodega Sol");
        company.printerName = m_queue;
        Sale sale;
        sale.series = QStringLiteral("NV01");
        sale.number = 32;
        sale.date = QDateTime(QDate(2026, 3, 5), QTime(9, 45));
        runTask(ReceiptService::printTicket(company, sale, std::nullopt));
        QCOMPARE(runTask(ReceiptPaper::slot()), 1);

        const QStringList printed = waitForPrintedFiles(1);
        QVERIFY2(printed.size() == 1, qPrintable(errorLog()));
        const PdfFile pdf(printed.first());
        const QSizeF size = pdf.pageSize();
        QVERIFY2(qAbs(size.width() - 595) < 2 && qAbs(size.height() - 842) < 2, qPrintable(QString::number(size.width())));
        QVERIFY(pdf.text().contains(QStringLiteral("NV01-00000032")));
    }

};

QTEST_MAIN(TestPrintCups)
#include "test_print_cups.moc"
