#pragma once

#include <QByteArray>
#include <QString>

// One line a scale sends over its serial port, read: the common ASCII
// outputs ("ST,GS,+  1.250kg", "US,GS,+  1.245kg", "  1.250 kg",
// "\x02 1250 g", "0.500KG S"), with a status word or sign before the
// weight and the unit after it (kg when none; g and lb are converted).
// "US", "M" or "?" mark a weight still moving; "OL" an overload.
struct ScaleReading {
    enum class Kind { Unreadable, Moving, Overload, Stable };
    Kind kind{Kind::Unreadable};
    // The weight in grams; a negative weight reads as Unreadable.
    qint64 grams{0};

    static ScaleReading parse(const QByteArray& line);
};
