#pragma once

#include <QString>

// The technical side of a failure (SQLite's own text, a system error) that
// a shop owner need not read but support may ask for: appended with the
// time to "kalmora.log" in the data folder (private, kept below 1 MB by
// moving the older part to "kalmora.log.1") and written to standard error.
class TechnicalLog {
public:
    // Returns false when the file cannot be written (a full disk, a folder
    // without permission); standard error still gets the line.
    static bool write(const QString& folder, const QString& text);
    static QString filePath(const QString& folder);

    // Points the background failure log (fireAndForget) at this log in the
    // data folder.
    static void catchBackgroundFailures();
};
