/*
 * Answers a request for a path from a queue of prepared answers when there is one, and otherwise
 * through the opener registered for opening or saving. Both kinds of request go through ask() and
 * share one process-wide queue, so answers are used in the order the requests arrive, whatever
 * their kind. Reading and writing the chosen file are separate calls that touch none of this
 * state.
 */
#include "platform/file_dialogs.h"

#include <QFile>
#include <QSaveFile>
#include <deque>

namespace {

struct Seam {
    std::deque<std::optional<QString>> answers;
    QList<FileDialogs::Request> answered;
    FileDialogs::Opener open;
    FileDialogs::Opener save;
};

Seam& seam()
{
    static Seam instance;
    return instance;
}

// The opener is taken by value so that the coroutine's own copy outlives the wait, even if
// setOpeners() replaces the registered one meanwhile.
QCoro::Task<std::optional<QString>> ask(FileDialogs::Opener opener, FileDialogs::Request request)
{
    Seam& s = seam();
    if (!s.answers.empty()) {
        std::optional<QString> answer = s.answers.front();
        // An entry without a path is consumed like any other, so a cancelled dialog differs from
        // an empty queue, which goes on to the opener.
        s.answers.pop_front();
        s.answered << request;
        co_return answer;
    }
    if (!opener)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> shown = opener(request);
    co_return co_await std::move(shown);
}

} // namespace

void FileDialogs::setOpeners(Opener open, Opener save)
{
    seam().open = std::move(open);
    seam().save = std::move(save);
}

QCoro::Task<std::optional<QString>> FileDialogs::askOpenPath(Request request)
{
    Opener opener = seam().open;
    co_return co_await ask(opener, request);
}

QCoro::Task<std::optional<QString>> FileDialogs::askSavePath(Request request)
{
    Opener opener = seam().save;
    co_return co_await ask(opener, request);
}

bool FileDialogs::writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // After a short write the file already at the path stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QByteArray> FileDialogs::readFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read one byte more than allowed to tell a file that is too large.
    QByteArray bytes = file.read(maxBytes + 1);
    // With maxBytes 10, a file of 10 bytes passes, while a longer one yields 11 and is refused.
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void FileDialogs::setNextAnswer(std::optional<QString> path)
{
    seam().answers.push_back(std::move(path));
}

QList<FileDialogs::Request> FileDialogs::answeredRequests()
{
    return seam().answered;
}

int FileDialogs::pendingAnswers()
{
    return int(seam().answers.size());
}

void FileDialogs::clearAnswers()
{
    seam().answers.clear();
    seam().answered.clear();
}
