/*
 * Reads one settled weight from a serial scale and keeps the port settings in the local
 * preferences. Loading and saving pass the values through the same bounds, so a missing or odd
 * preference ends as a usable default. A reading opens the port, asks for a weight if the scale
 * works on request, and then parses line after line under a single deadline. It ends with a weight
 * in grams or an exception whose text tells the user what to do.
 */
#include "services/scale/scale_reader.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "platform/serial_line.h"
#include "services/scale/scale_reading.h"

#include <QDeadlineTimer>
#include <array>

namespace {

constexpr std::array<int, 6> speeds{1200, 2400, 4800, 9600, 19200, 38400};

} // namespace

QString ScalePortSettings::modeText(Mode mode)
{
    return mode == Mode::Request ? QStringLiteral("peticion") : QStringLiteral("continua");
}

ScalePortSettings::Mode ScalePortSettings::modeFromText(const QString& text)
{
    // Other texts, and a preference that was never stored, mean continuous.
    return text.trimmed() == QLatin1String("peticion") ? Mode::Request : Mode::Continuous;
}

int ScalePortSettings::boundedBaud(int baud)
{
    for (int s : speeds)
        if (s == baud)
            return baud;
    return 9600;
}

QCoro::Task<ScalePortSettings> ScalePortSettings::load(AppDatabase& db)
{
    ScalePortSettings s;
    const QString portKey = QStringLiteral("scale_port");
    const QString baudKey = QStringLiteral("scale_baud");
    const QString modeKey = QStringLiteral("scale_mode");
    const std::optional<QString> port = co_await db.getPref(portKey);
    const std::optional<QString> baud = co_await db.getPref(baudKey);
    const std::optional<QString> mode = co_await db.getPref(modeKey);
    s.port = port.value_or(QString()).trimmed().left(255);
    // A missing or non-numeric speed converts to 0, which is not in the table and so becomes 9600.
    s.baud = boundedBaud(baud.value_or(QString()).toInt());
    s.mode = modeFromText(mode.value_or(QString()));
    co_return s;
}

QCoro::Task<void> ScalePortSettings::save(AppDatabase& db, ScalePortSettings settings)
{
    const QString portKey = QStringLiteral("scale_port");
    const QString baudKey = QStringLiteral("scale_baud");
    const QString modeKey = QStringLiteral("scale_mode");
    const QString port = settings.port.trimmed().left(255);
    const QString baud = QString::number(boundedBaud(settings.baud));
    const QString mode = modeText(settings.mode);
    co_await db.setPref(portKey, port);
    co_await db.setPref(baudKey, baud);
    co_await db.setPref(modeKey, mode);
}

namespace ScaleReader {

QCoro::Task<qint64> readGrams(ScalePortSettings settings)
{
    if (!settings.configured())
        throw StateError(QStringLiteral("No hay una balanza configurada en este equipo."));
    SerialLine line;
    line.open(settings.port, ScalePortSettings::boundedBaud(settings.baud));
    line.discardInput();
    const bool ask = settings.mode == ScalePortSettings::Mode::Request;
    const QByteArray request("W\r");
    if (ask)
        line.write(request);
    // One deadline covers the whole call: each wait gets only the time that remains, so repeated
    // requests cannot extend it.
    QDeadlineTimer deadline(timeoutMs);
    bool heard = false;
    bool firstLine = true;
    std::optional<qint64> previous;
    while (!deadline.hasExpired()) {
        const std::optional<QByteArray> text = co_await line.nextLine(static_cast<int>(deadline.remainingTime()));
        if (!text)
            break;
        // Set even for a first line that is then skipped, so a scale that sent something is
        // reported as unstable rather than silent.
        heard = true;
        const ScaleReading reading = ScaleReading::parse(*text);
        // A continuous scale's first line may have begun before the port
        // was opened.
        const bool partial = !ask && firstLine;
        firstLine = false;
        if (partial)
            continue;
        if (reading.kind == ScaleReading::Kind::Overload)
            throw TransportError(QStringLiteral("La balanza indica sobrecarga."));
        // Unreadable lines count like moving ones: they break the run of equal weights and, in
        // request mode, cause a new request.
        if (reading.kind != ScaleReading::Kind::Stable) {
            previous.reset();
            if (ask)
                line.write(request);
            continue;
        }
        // The empty start value differs from any weight, so the first stable line is only
        // remembered. Stable lines of 1245, 1250 and 1250 return at the third.
        if (!ask && previous != reading.grams) {
            previous = reading.grams;
            continue;
        }
        // Tested after the repeat check, so a continuous scale must show zero twice in a row
        // before the reading fails.
        if (reading.grams <= 0)
            throw TransportError(QStringLiteral("La balanza marca 0. Ponga el producto sobre la balanza."));
        co_return reading.grams;
    }
    if (!heard)
        throw TransportError(QStringLiteral("La balanza no responde. Revise el cable, el puerto y la velocidad."));
    throw TransportError(QStringLiteral("La balanza no da un peso estable. Espere a que se detenga y vuelva a leer."));
}

} // namespace ScaleReader
