#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class FacturacionService;

// The application-wide sending of the invoicing queue: electronic documents
// that could not reach the company's invoicing service wait in this
// computer's queue, and this holder sends them through the run's
// FacturacionService on demand and, once
// configured for a company, every 120 seconds. The shell configures it after
// its first frame and disposes of it at logout.
class InvoiceQueueProvider : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultAutoInterval{120'000};

    explicit InvoiceQueueProvider(FacturacionService& facturacion, QObject* parent = nullptr);
    ~InvoiceQueueProvider() override;

    // Replaces the automatic timer: every interval a run of sendNow for that
    // company.
    void configureAuto(const Company& company);
    // Sends the company's waiting documents; the number of entries handled.
    // A failure of the service or the database ends the run with 0 (the next
    // tick tries again); another run of the same company going on returns 0
    // at once.
    QCoro::Task<int> sendNow(Company company);
    // Stops the automatic timer.
    void dispose();

    // Seams for tests: the automatic interval (applies to the next
    // configureAuto) and the timer while one runs.
    void setAutoInterval(std::chrono::milliseconds interval) { m_autoInterval = interval; }
    const QTimer* autoTimer() const { return m_timer.data(); }

private:
    FacturacionService& m_facturacion;
    QPointer<QTimer> m_timer;
    std::chrono::milliseconds m_autoInterval = defaultAutoInterval;
};
