#pragma once

#include "core/report_table.h"
#include "data/report_repo.h"
#include "services/reports/report_runner.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class AuthProvider;
class ExportButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class ScreenHeader;

// The bars of a report per day: each day's total over the largest.
// objectName "dayBars".
class DayBars : public QWidget {
    Q_OBJECT
public:
    explicit DayBars(QWidget* parent = nullptr);
    // Days and totals in cents.
    void setDays(const QList<QDate>& days, const QList<qint64>& totals);
    const QList<qint64>& totals() const { return m_totals; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QDate> m_days;
    QList<qint64> m_totals;
};

// "Reportes": a report chosen from those the user may read
// ("reportKind"), the period ("reportPeriod": Hoy, Ayer, Esta semana, Este
// mes, Mes pasado, Rango… through the date range dialog), the branch
// ("reportBranch": "Todas las sucursales" or one), for the Kardex a product
// search ("kardexSearch") and its matches ("kardexProduct"); the table
// ("reportTable", the adjustments and the total row in bold), the bars of a
// report per day ("dayBars"), a message for an empty or failed report
// ("reportMessage") and "Exportar" ("exportButton").
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(AuthProvider& auth, QWidget* parent = nullptr);

    const ReportTable& table() const { return m_table; }
    const ReportPeriod& period() const { return m_period; }
    bool loading() const { return m_loading; }

    // Chooses the report, the period or the branch ("" for all) and reloads.
    void setReport(ReportKind kind);
    void setPeriod(ReportPeriod period);
    void setBranch(const QString& branchId);
    // Looks up products for the Kardex (name, barcode or SKU) and shows the
    // first one's.
    void searchKardexProduct(const QString& text);

signals:
    // After every load that reached the screen.
    void loaded();

private:
    QString _symbol() const;
    std::optional<ReportKind> _kind() const;
    void _periodChosen(int index);
    void _load();
    QCoro::Task<void> _loadTask();
    QCoro::Task<void> _loadBranches();
    QCoro::Task<void> _chooseRange();
    QCoro::Task<void> _searchProducts(QString text);
    QCoro::Task<ReportTable> _current() const;
    void _show(const ReportTable& table);

    AuthProvider& m_auth;
    ScreenHeader* m_header = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_periodBox = nullptr;
    QComboBox* m_branch = nullptr;
    QLineEdit* m_kardexSearch = nullptr;
    QComboBox* m_kardexProduct = nullptr;
    DayBars* m_bars = nullptr;
    QTableWidget* m_tableView = nullptr;
    QLabel* m_message = nullptr;
    ExportButton* m_export = nullptr;
    ReportPeriod m_period;
    ReportTable m_table;
    bool m_loading = false;
    int m_generation = 0;
};
