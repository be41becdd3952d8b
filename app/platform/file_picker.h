#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The system's open-file picker. The picker is a widget, so the interface
// layer registers the function that shows it; tests give the answers in
// advance instead.
class FilePicker {
public:
    struct Request {
        QString title;
        // Extensions without the dot ("png", "jpg").
        QStringList extensions;
    };

    // The path of the one file the user chose, or none when the picker was
    // cancelled (or no picker is registered).
    static QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions);

    using Opener = std::function<QCoro::Task<std::optional<QString>>(Request request)>;
    static void setOpener(Opener opener);

    // Test seam: answers for the next pickers, used in order instead of
    // showing one (none is a cancelled picker), and the last request made.
    static void setNextAnswer(std::optional<QString> path);
    static int pendingAnswers();
    static void clearAnswers();
    static std::optional<Request> lastRequest();
};
