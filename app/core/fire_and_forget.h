#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>

// Starts a task whose result nobody waits for (background sync, the
// invoicing queue, the update check). Its failure goes no further than the
// background failure log: no exception may reach the Qt event loop. The
// tasks catch the failures they expect themselves; what reaches this is a
// fault, written down for support.
void fireAndForget(QCoro::Task<void> task);

// Where the failures of background tasks are written: the program points it
// at the technical log (TechnicalLog::catchBackgroundFailures); until then
// they go to standard error.
void setBackgroundFailureLog(std::function<void(const QString& text)> log);

// Writes a failure to the background failure log: for the task that caught
// a fault so that it could put its state right and go on.
void writeBackgroundFailure(const std::exception_ptr& failure);

// The line written for a failure: the exception's kind and texts (for an
// SqlError its detail too).
QString backgroundFailureText(const std::exception_ptr& failure);
