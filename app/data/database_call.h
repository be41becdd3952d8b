#pragma once

#include "data/database_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The awaitable of a job on a DatabaseThread: when awaited, posts work() to
// the thread, which hands back the result or the exception and resumes the
// awaiting coroutine with one queued call on the thread that awaited. One
// event per call: the scan path goes through here. Name the job before the
// co_await (see AppDatabase about g++ 12 and lambdas in co_await).
template <typename R>
class DatabaseCall {
public:
    template <typename F>
    DatabaseCall(DatabaseThread& thread, F work)
        : m_thread(thread), m_state(std::make_shared<State>()),
          m_work([work = std::make_shared<F>(std::move(work))](State& state) {
              if constexpr (std::is_void_v<R>)
                  (*work)();
              else
                  state.value.emplace((*work)());
          })
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject* context = dispatcher;
        if (!context)
            context = QCoreApplication::instance();
        m_state->waiting = waiting;
        m_thread.post([state = m_state, work = m_work, context]() {
            try {
                work(*state);
            } catch (...) {
                state->error = std::current_exception();
            }
            QMetaObject::invokeMethod(context, [state]() { state->waiting.resume(); }, Qt::QueuedConnection);
        });
    }

    R await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_state->value);
    }

private:
    struct Empty {};
    struct State {
        std::conditional_t<std::is_void_v<R>, std::optional<Empty>, std::optional<R>> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiting;
    };
    DatabaseThread& m_thread;
    std::shared_ptr<State> m_state;
    std::function<void(State&)> m_work;
};
