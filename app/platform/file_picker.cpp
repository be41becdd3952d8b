/*
 * Asks for a file path by taking the next queued answer or, with none queued, by awaiting the
 * registered opener. The state is shared by the whole process, and a request is recorded before
 * either route is taken.
 */
#include "platform/file_picker.h"

#include <QList>

namespace {

struct PickerState {
    FilePicker::Opener opener;
    QList<std::optional<QString>> answers;
    std::optional<FilePicker::Request> last;
};

PickerState& state()
{
    static PickerState instance;
    return instance;
}

} // namespace

QCoro::Task<std::optional<QString>> FilePicker::openFile(QString title, QStringList extensions)
{
    Request request{std::move(title), std::move(extensions)};
    state().last = request;
    if (!state().answers.isEmpty())
        co_return state().answers.takeFirst();
    // Copied into the coroutine so that a later setOpener() cannot destroy the function while its
    // picker is awaited.
    Opener open = state().opener;
    if (!open)
        co_return std::nullopt;
    co_return co_await open(std::move(request));
}

void FilePicker::setOpener(Opener opener)
{
    state().opener = std::move(opener);
}

void FilePicker::setNextAnswer(std::optional<QString> path)
{
    state().answers << std::move(path);
}

int FilePicker::pendingAnswers()
{
    return int(state().answers.size());
}

void FilePicker::clearAnswers()
{
    state().answers.clear();
    // The registered opener is kept.
    state().last.reset();
}

std::optional<FilePicker::Request> FilePicker::lastRequest()
{
    return state().last;
}
