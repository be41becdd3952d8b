/*
 * Hands finished bytes to a thermal printer over TCP, through a device file or through the lp
 * command. send picks the route by the target's kind, and each route first asks targetProblem, so
 * a malformed target fails before anything is opened. The routes are coroutines that wait on the
 * event loop; the device write alone needs a worker thread, whose outcome returns through
 * WriteRelay. Ending without an exception means that the bytes were handed over, not that paper
 * came out.
 */
#include "platform/raw_printer.h"

#include "core/errors.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroAbstractSocket>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTcpSocket>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace {

// Carries the end of a write done on a worker thread back to the caller's.
class WriteRelay : public QObject {
    Q_OBJECT
signals:
    // An empty text means that the write succeeded; otherwise it is the message for the user.
    void written(QString failure);
};

QString where(const RawPrinterTarget& t)
{
    switch (t.kind) {
    case RawPrinterTarget::Kind::Network:
        return t.host + QLatin1Char(':') + QString::number(t.port);
    case RawPrinterTarget::Kind::Device:
        return t.devicePath;
    case RawPrinterTarget::Kind::CupsQueue:
        return t.queue;
    }
    return {};
}

QCoro::Task<void> sendTcp(RawPrinterTarget target, QByteArray bytes)
{
    if (const QString problem = RawPrinter::targetProblem(target); !problem.isEmpty())
        throw TransportError(problem);
    auto socket = std::make_unique<QTcpSocket>();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // targetProblem has already limited the port to 1..65535, so the cast keeps its value; 65536
    // would wrap to 0.
    socket->connectToHost(target.host.trimmed(), static_cast<quint16>(target.port));
    const bool connected = co_await qCoro(socket.get()).waitForConnected(RawPrinter::connectTimeoutMs);
    if (!connected) {
        const bool refused = socket->error() == QAbstractSocket::ConnectionRefusedError;
        throw TransportError(
            (refused ? QStringLiteral("La impresora %1 rechazó la conexión. ")
                     : QStringLiteral("No se pudo conectar con la impresora %1. "))
                .arg(where(target)) +
            QStringLiteral("Revise que esté encendida y conectada a la red."));
    }
    socket->write(bytes);
    // One deadline covers all the bytes, not each chunk: if the first wait takes 4000 of the 6000
    // ms, the next may take only 2000. A printer that accepts a few bytes now and then cannot
    // prolong the send.
    QDeadlineTimer deadline(RawPrinter::writeTimeoutMs);
    while (socket->bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        const bool wrote = left > 0 && co_await qCoro(socket.get()).waitForBytesWritten(static_cast<int>(left));
        if (!wrote) {
            socket->abort();
            throw TransportError(QStringLiteral("La impresora %1 dejó de recibir datos. Revise el papel y que esté "
                                                "encendida.")
                                     .arg(where(target)));
        }
    }
    socket->disconnectFromHost();
    // The result of this wait is ignored: Qt's buffer is empty by now, so a slow close does not
    // make the send fail.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket.get()).waitForDisconnected(1000);
}

QCoro::Task<void> sendDevice(RawPrinterTarget target, QByteArray bytes)
{
    const QString path = target.devicePath.trimmed();
    if (const QString problem = RawPrinter::targetProblem(target); !problem.isEmpty())
        throw TransportError(problem);
    // The write may block on a device that does not take data: it runs on a
    // worker thread and the caller stops waiting at the time limit.
    std::shared_ptr<WriteRelay> relay(new WriteRelay, [](WriteRelay* r) { r->deleteLater(); });
    // The worker shares ownership of the relay, which therefore survives a caller that gives up
    // first. The last reference may then go on the worker thread, so the deleter uses deleteLater
    // to have the relay destroyed on its own thread.
    auto* watched = relay.get();
    // Everything is captured by value, since the worker may still be blocked after the coroutine
    // has timed out and its frame is gone.
    QThreadPool::globalInstance()->start([relay, path, bytes]() {
        QFile file(path);
        QString failure;
        // A printer's device exists already: nothing is created, and an
        // ordinary file named by mistake is never emptied.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            failure = QStringLiteral("No se pudo abrir el dispositivo %1 de la impresora. Revise que esté conectada "
                                     "y que el usuario tenga permiso.")
                          .arg(path);
        else if (file.write(bytes) != bytes.size())
            failure = QStringLiteral("La impresora %1 no recibió todos los datos.").arg(path);
        // Emitted on the caller's thread, from its event loop: by then the
        // caller waits on the signal (emitted here, it could come before the
        // wait is connected and be lost).
        QMetaObject::invokeMethod(
            relay.get(), [relay, failure] { emit relay->written(failure); }, Qt::QueuedConnection);
    });
    // No value means that the time ran out, an empty text success, and any other text a failure.
    // The time includes any wait for a free pool thread. A timeout does not stop the worker, so
    // the bytes may still reach the printer later.
    const std::optional<QString> result =
        co_await qCoro(watched, &WriteRelay::written, std::chrono::milliseconds(RawPrinter::writeTimeoutMs));
    if (!result)
        throw TransportError(
            QStringLiteral("La impresora %1 no respondió a tiempo. Revise que esté encendida.").arg(path));
    if (!result->isEmpty())
        throw TransportError(*result);
}

QCoro::Task<void> sendCups(RawPrinterTarget target, QByteArray bytes)
{
    const QString queue = target.queue.trimmed();
    if (const QString problem = RawPrinter::targetProblem(target); !problem.isEmpty())
        throw TransportError(problem);
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("lp"));
    // "-o raw" asks CUPS to pass the bytes on unfiltered, "-s" silences the job id and the final
    // "-" reads standard input. No shell is involved, so the queue name needs no quoting.
    process->setArguments({QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw"),
                           QStringLiteral("-s"), QStringLiteral("-")});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    const bool started = co_await qCoro(process.get()).waitForStarted(RawPrinter::connectTimeoutMs);
    if (!started)
        throw TransportError(QStringLiteral("No se pudo usar el sistema de impresión (lp)."));
    process->write(bytes);
    // End of input tells lp that the job is complete; with the channel left open it would keep
    // reading until the time limit.
    process->closeWriteChannel();
    const bool finished = co_await qCoro(process.get()).waitForFinished(RawPrinter::writeTimeoutMs);
    if (!finished) {
        process->kill();
        // Lets the killed process end while the event loop runs; destroying a QProcess whose
        // process is still running blocks the thread.
        co_await qCoro(process.get()).waitForFinished(1000);
        throw TransportError(QStringLiteral("El sistema de impresión no respondió a tiempo."));
    }
    // The exit code has a meaning only after a normal exit. Zero says that lp accepted the job,
    // not that it was printed.
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        throw TransportError(
            QStringLiteral("La cola de impresión %1 no aceptó el trabajo. Revise que exista y esté activa.").arg(queue));
}

} // namespace

namespace RawPrinter {

// Looks only at the target's values and does not contact the printer. Text fields are checked
// trimmed, and the send functions trim them again before use, so both see the same text.
QString targetProblem(const RawPrinterTarget& target)
{
    switch (target.kind) {
    case RawPrinterTarget::Kind::Network: {
        const QString host = target.host.trimmed();
        if (host.isEmpty())
            return QStringLiteral("Falta la dirección de la impresora.");
        if (host.size() > 253 ||
            std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace() || !c.isPrint(); }))
            return QStringLiteral("La dirección de la impresora no es válida.");
        if (target.port < 1 || target.port > 65535)
            return QStringLiteral("El puerto de la impresora no es válido.");
        return {};
    }
    case RawPrinterTarget::Kind::Device: {
        const QString path = target.devicePath.trimmed();
        if (path.isEmpty())
            return QStringLiteral("Falta el dispositivo de la impresora.");
        // The prefix alone would let "/dev/../tmp/x" through, which leads out of /dev.
        if (!path.startsWith(QLatin1String("/dev/")) || path.contains(QLatin1String("/../")))
            return QStringLiteral("El dispositivo de la impresora debe estar en /dev (por ejemplo /dev/usb/lp0).");
        return {};
    }
    case RawPrinterTarget::Kind::CupsQueue: {
        const QString queue = target.queue.trimmed();
        if (queue.isEmpty())
            return QStringLiteral("Falta la cola de impresión.");
        for (const QChar c : queue)
            if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('#'))
                return QStringLiteral("El nombre de la cola de impresión no es válido.");
        if (queue.startsWith(QLatin1Char('-')) || queue.size() > 127)
            return QStringLiteral("El nombre de la cola de impresión no es válido.");
        return {};
    }
    }
    return {};
}

// Both arguments are taken by value so that the coroutine owns them across its suspensions,
// whatever the caller does with its own.
QCoro::Task<void> send(RawPrinterTarget target, QByteArray bytes)
{
    switch (target.kind) {
    case RawPrinterTarget::Kind::Network:
        co_await sendTcp(std::move(target), std::move(bytes));
        break;
    case RawPrinterTarget::Kind::Device:
        co_await sendDevice(std::move(target), std::move(bytes));
        break;
    case RawPrinterTarget::Kind::CupsQueue:
        co_await sendCups(std::move(target), std::move(bytes));
        break;
    }
}

} // namespace RawPrinter

#include "raw_printer.moc"
