#pragma once

#include "services/invoicing/facturacion_service.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <memory>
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

// An invoicing service of the tests' own, over a client of its own (the
// real one, pointed at a fake service through the company's connection).
struct FactEnPrueba {
    FacturacionCliente cliente;
    FacturacionService servicio{cliente};
};

inline std::unique_ptr<FactEnPrueba>& factEnPruebaActual()
{
    static std::unique_ptr<FactEnPrueba> actual;
    return actual;
}

// A fresh service and client for the next test function: default time-outs,
// nothing in flight. The invoicing tests call it from init(); the screens'
// tests keep one for the process, as the program keeps one for its run (a
// queue run a screen started in the background finishes on it later).
inline void renewFact()
{
    factEnPruebaActual() = std::make_unique<FactEnPrueba>();
}

// The service of the running test.
inline FacturacionService& fs()
{
    if (!factEnPruebaActual())
        renewFact();
    return factEnPruebaActual()->servicio;
}

inline FactTimeouts& factTimeouts()
{
    return fs().cliente().timeouts();
}
