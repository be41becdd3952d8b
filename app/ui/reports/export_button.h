#pragma once

#include "core/report_table.h"
#include "services/export/report_export.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <memory>

// "Exportar": a menu of "CSV", "Excel (XLSX)" and "PDF" (actions
// "exportCsv", "exportXlsx", "exportPdf"). The table comes from the source
// when a format is chosen; the save dialog proposes the file name; while the
// file is written the button reads "Exportando… n %" and a click cancels.
// The end is shown in a snack ("Archivo guardado: name" or the error).
class ExportButton : public QToolButton {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<ReportTable>()>;
    // name: the report's name for the file ("Ventas por producto"); period:
    // the period part of the file name (may be empty).
    using Naming = std::function<std::pair<QString, QString>()>;

    ExportButton(Source source, Naming naming, std::function<QString()> currencySymbol, QWidget* parent = nullptr);

    bool exporting() const { return m_cancel != nullptr; }
    // Runs an export as the menu does.
    QCoro::Task<void> exportAs(ExportFormat format);

signals:
    // After every export that ended (written, failed or cancelled).
    void finished(bool written);

private:
    void _setProgress(int percent);

    Source m_source;
    Naming m_naming;
    std::function<QString()> m_symbol;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
