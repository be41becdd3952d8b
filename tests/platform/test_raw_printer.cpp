/*
 * Sends bytes through RawPrinter to a network printer on the loopback address, a device path under
 * /dev and a CUPS queue, then checks what arrived or which Spanish message came back. Each case
 * fills a target and passes it to failureOf, which turns a TransportError into text and success
 * into an empty string. The cases share no fields, but the CUPS one changes the process's PATH for
 * a while. The device cases need a writable /dev/shm.
 */
#include "core/errors.h"
#include "platform/raw_printer.h"
#include "support/fake_escpos_printer.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The error text of a send, or "" when it succeeded.
QString failureOf(RawPrinterTarget target, QByteArray bytes)
{
    // Target and bytes are this function's own copies, so callers can alter one target and send
    // again. Errors other than TransportError pass through and fail the test.
    try {
        runTask(RawPrinter::send(std::move(target), std::move(bytes)));
    } catch (const TransportError& e) {
        return e.text();
    }
    return {};
}

RawPrinterTarget network(quint16 port)
{
    RawPrinterTarget t;
    t.kind = RawPrinterTarget::Kind::Network;
    t.host = QStringLiteral("127.0.0.1");
    t.port = port;
    return t;
}

} // namespace

class TestRawPrinter : public QObject {
    Q_OBJECT
private slots:
    void networkPrinterGetsEveryByte()
    {
        FakeEscPosPrinter printer;
        // The explicit length of 14 keeps the closing zero byte; without it the array would end
        // after 13. With the filler the job is 200,014 bytes.
        QByteArray bytes("\x1B\x40 hola \xA4\n\x1D\x56\x42\x00", 14);
        bytes += QByteArray(200000, 'x'); // more than one socket buffer
        QCOMPARE(failureOf(network(printer.port()), bytes), QString());
        // The fake printer may finish the job after send returns, so this waits for it; reading
        // received() sooner could see only part of the bytes.
        QTRY_COMPARE(printer.jobs(), 1);
        QCOMPARE(printer.received(), bytes);
    }

    void refusedConnectionSaysSo()
    {
        // Nothing listens on this port, so the connection is refused outright instead of running
        // into a timeout.
        const QString failure = failureOf(network(FakeEscPosPrinter::closedPort()), "x");
        QVERIFY2(failure.contains(QStringLiteral("rechazó la conexión")), qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("encendida")));
    }

    void printerThatStopsReadingEndsInAnError()
    {
        FakeEscPosPrinter printer(FakeEscPosPrinter::Mode::Stalled);
        // 64 MiB is far more than the socket buffers hold. A small job could sit in them and look
        // delivered although the printer reads nothing.
        const QString failure = failureOf(network(printer.port()), QByteArray(64 * 1024 * 1024, 'x'));
        QVERIFY2(failure.contains(QStringLiteral("dejó de recibir datos")), qPrintable(failure));
    }

    void badNetworkSettingsAreRefused()
    {
        // Each half spoils one setting: first the host with a good port, then port 0 with a good
        // host.
        RawPrinterTarget t = network(9100);
        t.host.clear();
        QCOMPARE(failureOf(t, "x"), QStringLiteral("Falta la dirección de la impresora."));
        t = network(0);
        QCOMPARE(failureOf(t, "x"), QStringLiteral("El puerto de la impresora no es válido."));
    }

    void deviceFileGetsTheBytes()
    {
        // A device stands under /dev; /dev/shm takes files as one would.
        QTemporaryDir dir(QStringLiteral("/dev/shm/kalmora-lp-XXXXXX"));
        QVERIFY(dir.isValid());
        RawPrinterTarget t;
        t.kind = RawPrinterTarget::Kind::Device;
        t.devicePath = dir.filePath(QStringLiteral("lp0"));
        {
            // The file must exist beforehand, since send doesn't create it. The inner block closes
            // it before the bytes are sent.
            QFile device(t.devicePath);
            QVERIFY(device.open(QIODevice::WriteOnly));
        }
        QCOMPARE(failureOf(t, QByteArray("\x1B\x40ticket\n", 9)), QString());
        QFile f(t.devicePath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\x1B\x40ticket\n", 9));

        // A device that is not there is not made.
        t.devicePath = dir.filePath(QStringLiteral("lp1"));
        const QString missing = failureOf(t, "x");
        QVERIFY2(missing.startsWith(QStringLiteral("No se pudo abrir el dispositivo")), qPrintable(missing));
        QVERIFY(!QFile::exists(t.devicePath));
        // Nothing outside /dev is written.
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("notas.txt"));
        // The second path starts with /dev but climbs back out to the same file, so comparing the
        // prefix alone would let it through.
        for (const QString& path : {file, QStringLiteral("/dev/shm/../../") + file}) {
            t.devicePath = path;
            const QString refused = failureOf(t, "x");
            QVERIFY2(refused.startsWith(QStringLiteral("El dispositivo de la impresora debe estar en /dev")),
                     qPrintable(refused));
        }
        QVERIFY(!QFile::exists(file));
    }

    void deviceThatNeverTakesDataTimesOut()
    {
        // A pipe with no reader blocks the writer as a hung printer does.
        QTemporaryDir dir(QStringLiteral("/dev/shm/kalmora-lp-XXXXXX"));
        QVERIFY(dir.isValid());
        const QByteArray fifo = dir.filePath(QStringLiteral("lp0")).toLocal8Bit();
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        RawPrinterTarget t;
        t.kind = RawPrinterTarget::Kind::Device;
        t.devicePath = QString::fromLocal8Bit(fifo);
        // The error returns while the writer is still blocked on the pipe, which is why the steps
        // below have to release it.
        const QString failure = failureOf(t, "x");
        QVERIFY2(failure.contains(QStringLiteral("no respondió a tiempo")), qPrintable(failure));
        // Let the blocked writer finish before the test ends.
        const int fd = ::open(fifo.constData(), O_RDONLY);
        // With a reader present the writer can go on. The read takes its single byte, and
        // waitForDone then holds the test until the pool's threads are idle, before the directory
        // is removed.
        QVERIFY(fd >= 0);
        char byte = 0;
        (void)::read(fd, &byte, 1);
        ::close(fd);
        QThreadPool::globalInstance()->waitForDone();
    }

    void cupsQueueGetsTheBytesRaw()
    {
        // A stand-in for lp that keeps its arguments and its input.
        QTemporaryDir dir;
        const QString lp = dir.filePath(QStringLiteral("lp"));
        {
            QFile script(lp);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script writes beside itself, so the test finds both files in dir. Its second
            // argument is the queue name following -d, and the name "apagada" makes it exit with
            // 1.
            script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\ncat > \"$(dirname \"$0\")/data\"\n"
                         "[ \"$2\" = \"apagada\" ] && exit 1\nexit 0\n");
        }
        // The script needs the execute bit, and it must be closed by now: Linux won't run a file
        // that is still open for writing.
        QFile::setPermissions(lp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // Putting dir first makes this lp win over an installed one, while the script still finds
        // cat and dirname in the old PATH.
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + oldPath);
        RawPrinterTarget t;
        t.kind = RawPrinterTarget::Kind::CupsQueue;
        t.queue = QStringLiteral("Termica-Caja1");
        const QString ok = failureOf(t, QByteArray("\x1B\x40\xA4\n", 4));
        QFile data(dir.filePath(QStringLiteral("data")));
        QVERIFY(data.open(QIODevice::ReadOnly));
        // The byte A4 is not valid UTF-8 on its own, so a conversion to text on the way would show
        // up here.
        QCOMPARE(data.readAll(), QByteArray("\x1B\x40\xA4\n", 4));
        QFile args(dir.filePath(QStringLiteral("args")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("-d Termica-Caja1 -o raw -s -\n"));
        t.queue = QStringLiteral("apagada");
        const QString refused = failureOf(t, "x");
        t.queue = QStringLiteral("-o x");
        const QString badName = failureOf(t, "x");
        // No space this time: the leading dash alone must be enough to refuse the name, as lp
        // could read it as an option.
        t.queue = QStringLiteral("-oraw");
        const QString option = failureOf(t, "x");
        // PATH goes back before these results are compared, because a failing QCOMPARE leaves the
        // function at once.
        qputenv("PATH", oldPath);
        QCOMPARE(ok, QString());
        QVERIFY(refused.contains(QStringLiteral("no aceptó el trabajo")));
        QCOMPARE(badName, QStringLiteral("El nombre de la cola de impresión no es válido."));
        QCOMPARE(option, QStringLiteral("El nombre de la cola de impresión no es válido."));
    }
};

QTEST_GUILESS_MAIN(TestRawPrinter)
#include "test_raw_printer.moc"
