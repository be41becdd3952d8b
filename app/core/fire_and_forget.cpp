#include "core/fire_and_forget.h"

#include <QDebug>
#include <exception>

namespace {
QCoro::Task<void> runSwallowing(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug() << "background task failed:" << e.what();
    } catch (...) {
        qDebug() << "background task failed";
    }
}
}

void fireAndForget(QCoro::Task<void> task)
{
    // The wrapper coroutine keeps the task alive in its frame until it ends.
    [[maybe_unused]] auto started = runSwallowing(std::move(task));
}
