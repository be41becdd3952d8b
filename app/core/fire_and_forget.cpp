/*
 * Runs a coroutine with nobody awaiting it. fireAndForget() wraps the task in runLogging(), which
 * turns whatever it throws into one line for the installed log, or for standard error when no log
 * is set or the log throws.
 */
#include "core/fire_and_forget.h"

#include "core/errors.h"

#include <cstdio>
#include <exception>

namespace {

std::function<void(const QString&)>& failureLog()
{
    // Empty until setBackgroundFailureLog() fills it; a later call replaces the earlier log.
    static std::function<void(const QString&)> log;
    return log;
}

} // namespace

void writeBackgroundFailure(const std::exception_ptr& failure)
{
    const QString text = backgroundFailureText(failure);
    if (const auto& log = failureLog()) {
        try {
            log(text);
            return;
        } catch (...) {
            // The log itself failed: standard error still gets the line.
        }
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

namespace {

QCoro::Task<void> runLogging(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        writeBackgroundFailure(std::current_exception());
    }
}

} // namespace

QString backgroundFailureText(const std::exception_ptr& failure)
{
    const QString prefix = QStringLiteral("background task failed: ");
    try {
        // Needs a non-null pointer. The handlers go from most derived to base: with AppError ahead
        // of SqlError, the detail would never be written.
        std::rethrow_exception(failure);
    } catch (const SqlError& e) {
        return prefix + e.text() + QStringLiteral(" | ") + e.detail();
    } catch (const AppError& e) {
        return prefix + e.text();
    } catch (const std::exception& e) {
        return prefix + QString::fromUtf8(e.what());
    } catch (...) {
        return prefix + QStringLiteral("an exception of unknown type");
    }
}

void setBackgroundFailureLog(std::function<void(const QString& text)> log)
{
    failureLog() = std::move(log);
}

void fireAndForget(QCoro::Task<void> task)
{
    // The wrapper coroutine keeps the task alive in its frame until it ends.
    [[maybe_unused]] auto started = runLogging(std::move(task));
}
