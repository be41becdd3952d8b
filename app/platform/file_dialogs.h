#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The system's file open and save dialogs and the reading and writing of the
// files they name. The dialogs live with the widgets: the interface layer
// registers the functions that show them (FileDialogs::setOpeners). Tests give
// the answers in advance instead.
class FileDialogs {
public:
    struct Request {
        QString title;
        // Save: the proposed file name. Open: unused.
        QString suggestedName;
        // The file name extensions offered, without the dot ("pfx", "p12").
        QStringList extensions;
    };

    using Opener = std::function<QCoro::Task<std::optional<QString>>(Request request)>;
    static void setOpeners(Opener open, Opener save);

    // The chosen path; none when the dialog was cancelled (or none can be shown).
    static QCoro::Task<std::optional<QString>> askOpenPath(Request request);
    static QCoro::Task<std::optional<QString>> askSavePath(Request request);

    // Writes the whole file, replacing it only once everything is on disk.
    // False when it cannot.
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // The file's bytes; none when it cannot be read or is larger than maxBytes.
    static std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes);

    // Test seam: answers for the next dialogs of either kind, in order
    // (none answers as a cancelled dialog), and the requests they answered.
    static void setNextAnswer(std::optional<QString> path);
    static QList<Request> answeredRequests();
    static int pendingAnswers();
    static void clearAnswers();
};
