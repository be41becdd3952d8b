#pragma once

#include "services/invoicing/facturacion_service.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
// real one, pointed at a fake service through the company's connection),
// in the database of the test.
struct FactEnPrueba {
    AppDatabase& db = testDatabase();
    FacturacionCliente cliente{db};
    FacturacionService servicio{db, cliente};
};

inline std::unique_ptr<FactEnPrueba>& factEnPruebaActual()
{
    static std::unique_ptr<FactEnPrueba> actual;
    return actual;
}

// The time-outs the next service starts with: those of the service before
// it, or the defaults after renewFact().
inline FactTimeouts& factTimeoutsPlanned()
{
    static FactTimeouts planned;
    return planned;
}

// The service in use goes, but is not destroyed: a queue run a screen
// started in the background may still finish on it. The retired ones are
// kept where the leak check sees them kept on purpose.
inline void retireFact()
{
    static auto* const retired = new std::vector<FactEnPrueba*>;
    if (factEnPruebaActual()) {
        factTimeoutsPlanned() = factEnPruebaActual()->cliente.timeouts();
        retired->push_back(factEnPruebaActual().release());
    }
}

// A fresh service and client for the next test function: default time-outs,
// nothing in flight. The invoicing tests call it from init(); the screens'
// tests keep one for each database, as the program keeps one for its run.
inline void renewFact()
{
    retireFact();
    factTimeoutsPlanned() = FactTimeouts{};
}

// The service of the running test, over the test's database.
inline FacturacionService& fs()
{
    if (factEnPruebaActual() && &factEnPruebaActual()->db != &testDatabase())
        retireFact();
    if (!factEnPruebaActual()) {
        factEnPruebaActual() = std::make_unique<FactEnPrueba>();
        factEnPruebaActual()->cliente.timeouts() = factTimeoutsPlanned();
    }
    return factEnPruebaActual()->servicio;
}

// The time-outs of the running test's service; before the test has a
// database, those the next service starts with.
inline FactTimeouts& factTimeouts()
{
    if (!hasTestDatabase())
        return factEnPruebaActual() ? factEnPruebaActual()->cliente.timeouts() : factTimeoutsPlanned();
    return fs().cliente().timeouts();
}
