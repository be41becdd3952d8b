#pragma once

#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <utility>

// Runs the task and returns the error of kind E it fails with; none when it
// succeeds. An error of another kind propagates and fails the test.
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T>&& task)
{
    try {
        runTask(std::move(task));
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}
