#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// The scale on this computer's serial port (local preferences "scale_port",
// "scale_baud" and "scale_mode": "continua" for a scale that sends its
// weight all the time, "peticion" for one that answers "W").
struct ScalePortSettings {
    enum class Mode { Continuous, Request };
    QString port{};
    int baud{9600};
    Mode mode{Mode::Continuous};

    bool configured() const { return !port.trimmed().isEmpty(); }

    static QCoro::Task<ScalePortSettings> load(AppDatabase& db);
    static QCoro::Task<void> save(AppDatabase& db, ScalePortSettings settings);
    static QString modeText(Mode mode);
    static Mode modeFromText(const QString& text);
    // The speed kept to one of the usual ones, 9600 else.
    static int boundedBaud(int baud);
};

namespace ScaleReader {

// How long a reading may take in all.
inline constexpr int timeoutMs = 3000;

// A stable weight in grams: a continuous scale must send the same stable
// weight twice in a row, a scale asked answers a stable weight (asked again
// while it moves). A scale that does not answer, does not settle, marks
// zero or an overload ends in a TransportError that says so.
QCoro::Task<qint64> readGrams(ScalePortSettings settings);

} // namespace ScaleReader
