/*
 * Runs a cupsd on a local port with one queue that prints to PDF files, and collects what comes
 * out. start() goes in a fixed order: the checks, the output folder and the cups-pdf settings that
 * name it, the server's folders and configuration, the process, the queue, and last CUPS_SERVER; a
 * step found to have failed ends it with a reason. waitForPrintedFiles() needs the queue and
 * folder that start() set, and m_before carries the files already reported from one call to the
 * next.
 */
#include "support/private_cups.h"

#include "services/pdf_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty text, so without a cups-pdf.conf the settings hold
// just what start() adds, and a missing error log adds nothing to a reason.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// cups-pdf reads the settings of an instance named in its device address
// ("cups-pdf:/NAME") from this folder, beside its own cups-pdf.conf.
const QString cupsPdfConfigFolder = QStringLiteral("/etc/cups");

} // namespace

PrivateCups::PrivateCups() = default;

PrivateCups::~PrivateCups()
{
    // cupsd gets ten seconds to end after SIGTERM before it is killed, and the last wait lets the
    // kill take effect. m_dir is declared before m_cupsd, so its folders are removed after the
    // process object is gone.
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }
    // This file lies in /etc/cups, outside m_dir, so it would stay behind if it were not removed
    // here.
    if (!m_instanceConfig.isEmpty())
        QFile::remove(m_instanceConfig);
    if (m_hadServer)
        qputenv("CUPS_SERVER", m_previousServer);
    else
        qunsetenv("CUPS_SERVER");
}

QString PrivateCups::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Empty text counts as a failure, since no bytes are written. A subfolder in the name must exist
// already.
bool PrivateCups::write(const QString& name, const QString& text)
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

QString PrivateCups::errorLog() const
{
    return fileText(m_dir.filePath(QStringLiteral("log/error_log"))).right(3000);
}

QStringList PrivateCups::pdfFiles() const
{
    return QDir(m_outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

QString PrivateCups::start()
{
    if (geteuid() != 0)
        return QStringLiteral("cups-pdf only writes files when CUPS runs as root");
    const QStringList needed{"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/lib/cups/backend/cups-pdf",
                             "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "/usr/bin/gs"};
    for (const QString& path : needed)
        if (!QFile::exists(path))
            return path + QStringLiteral(" is missing (scripts/setup installs cups and printer-driver-cups-pdf)");
    const QStringList missing = pdf_reader::missingTools();
    if (!missing.isEmpty())
        return QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
    // Each server prints into a folder of its own, through a cups-pdf
    // instance of its own: two test runs at once never see each other's files.
    const QString instance = QStringLiteral("kalmora%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    m_outDir = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(m_outDir);
    chmod(QFile::encodeName(m_outDir).constData(), 0755);
    QString settings;
    // Keeps the system's settings except the two that choose the output folder, which are added
    // again below with this server's own. A line "Out /some/folder" is dropped; "#Out
    // /some/folder" stays, because the pattern allows only blanks before the name.
    for (const QString& line : fileText(cupsPdfConfigFolder + QStringLiteral("/cups-pdf.conf")).split(u'\n')) {
        if (!QRegularExpression(QStringLiteral("^\\s*(Out|AnonDirName)\\s")).match(line).hasMatch())
            settings += line + u'\n';
    }
    settings += QStringLiteral("Out %1\nAnonDirName %1\n").arg(m_outDir);
    m_instanceConfig = cupsPdfConfigFolder + QStringLiteral("/cups-pdf-%1.conf").arg(instance);
    {
        // The block closes the file, which puts its buffered text on disk before any job can need
        // it.
        QFile config(m_instanceConfig);
        if (!config.open(QIODevice::WriteOnly) || config.write(settings.toUtf8()) <= 0) {
            m_instanceConfig.clear();
            return QStringLiteral("the cups-pdf settings of the test cannot be written");
        }
    }

    // Filters run as an unprivileged user: the folders must be readable.
    const QString root = m_dir.path();
    for (const char* sub : {"conf", "conf/ppd", "spool", "tmp", "cache", "state", "log"})
        QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
    // QTemporaryDir gives access to its owner only; without this, another user could not reach the
    // folders below it, whatever their own modes.
    chmod(QFile::encodeName(root).constData(), 0755);
    for (const char* sub : {"conf", "conf/ppd", "spool", "cache", "state", "log"})
        chmod(QFile::encodeName(m_dir.filePath(QString::fromLatin1(sub))).constData(), 0755);
    // Everyone may create files here, but the sticky bit keeps users from removing each other's.
    chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))).constData(), 01777);

    {
        // Port 0 lets the system choose a free port. The probe closes at the end of the block,
        // because cupsd could not bind the port while it still listens.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return QStringLiteral("no free local port");
        m_port = probe.serverPort();
    }
    // In the policy, "Order deny,allow" without a Deny line lets every operation through, so
    // lpadmin can add the queue without a password. The Location blocks limit access to 127.0.0.1.
    if (!write(QStringLiteral("conf/cups-files.conf"),
               QStringLiteral("ServerRoot %1/conf\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                              "StateDir %1/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                              "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                              "PageLog %1/log/page_log\nSystemGroup root\nFileDevice No\n")
                   .arg(root)) ||
        !write(QStringLiteral("conf/cupsd.conf"),
               QStringLiteral("Listen 127.0.0.1:%1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                              "DefaultAuthType None\n"
                              "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                              "<Location /admin>\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                   .arg(m_port)))
        return QStringLiteral("the CUPS configuration cannot be written");

    // With the channels merged, readAll() also brings what cupsd wrote to its error output into
    // the reason below.
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground, so m_cupsd is the server itself and its state and
    // terminate() apply to it.
    m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                  {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.filePath(QStringLiteral("conf/cupsd.conf")),
                   QStringLiteral("-s"), m_dir.filePath(QStringLiteral("conf/cups-files.conf"))});
    if (!m_cupsd.waitForStarted(10000))
        return QStringLiteral("cupsd cannot be started: ") + m_cupsd.errorString();
    bool up = false;
    // A refused connection comes back at once, so the extra wait spaces the tries: about ten
    // seconds when all are refused, about twenty when each one times out. The loop ends early if
    // cupsd exits.
    for (int i = 0; i < 100 && !up && m_cupsd.state() == QProcess::Running; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        up = socket.waitForConnected(100);
        if (!up)
            QTest::qWait(100);
    }
    if (!up)
        return QStringLiteral("cupsd did not come up: ") + QString::fromUtf8(m_cupsd.readAll()) + errorLog();

    m_queue = QStringLiteral("Kalmora_Ajustes_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // The result of lpadmin is not looked at; the list from lpstat decides whether the queue
    // exists. After -p, -E enables the queue and makes it accept jobs.
    pdf_reader::run(QStringLiteral("/usr/sbin/lpadmin"),
                    {QStringLiteral("-h"), server(), QStringLiteral("-p"), m_queue, QStringLiteral("-E"),
                     QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + instance, QStringLiteral("-P"),
                     QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"),
                     // The other PostScript renderers drop the fonts' text
                     // mapping, and the file could not be read back as text.
                     QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")});
    const QString listed = pdf_reader::run(QStringLiteral("lpstat"), {QStringLiteral("-h"), server(), QStringLiteral("-p")});
    if (!listed.contains(m_queue))
        return QStringLiteral("the cups-pdf queue could not be added: ") + errorLog();

    // So far the tools were given the server with -h. The earlier value is saved before the
    // variable changes, for the destructor to put back.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_previousServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", server().toUtf8());
    return {};
}

QStringList PrivateCups::waitForPrintedFiles(int count)
{
    QStringList fresh;
    // The list is built anew in each of the 300 rounds, since a file's time can still move while
    // it is written. When the rounds run out, the result may hold fewer files than count.
    for (int i = 0; i < 300; ++i) {
        QTest::qWait(200);
        const QString pending =
            pdf_reader::run(QStringLiteral("lpstat"), {QStringLiteral("-h"), server(), QStringLiteral("-o"), m_queue});
        fresh.clear();
        for (const QString& name : pdfFiles()) {
            const QString path = QDir(m_outDir).filePath(name);
            const auto seen = m_before.constFind(name);
            // A known name counts again when its time has changed, so a job that overwrites an
            // earlier file is reported too.
            if (seen == m_before.constEnd() || *seen != QFileInfo(path).lastModified())
                fresh << path;
        }
        // Both conditions are needed: a file can exist while its job is still writing it, and the
        // queue can be empty before the first job has reached it.
        if (pending.trimmed().isEmpty() && fresh.size() >= count)
            break;
    }
    for (const QString& path : fresh)
        m_before.insert(QFileInfo(path).fileName(), QFileInfo(path).lastModified());
    return fresh;
}
