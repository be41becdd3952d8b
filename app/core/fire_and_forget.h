#pragma once

#include <QCoro/QCoroTask>

// Starts a task whose result nobody waits for (background sync, the
// invoicing queue, the update check). Its failure is swallowed: no exception
// may reach the Qt event loop.
void fireAndForget(QCoro::Task<void> task);
