/*
 * Runs a report export from a tool button: pick a format, ask for a path, read the table, write
 * the file, report the end. m_cancel ties the steps together: it is set while an export runs, and
 * the flag it points to is the stop request handed to the writer. The popup mode follows the same
 * state, so the button opens its menu when idle and takes clicks while busy. Each wait that
 * returns normally is followed by a check that the button still exists.
 */
#include "ui/reports/export_button.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/file_dialogs.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

ExportButton::ExportButton(Source source, Naming naming, std::function<QString()> currencySymbol, QWidget* parent)
    : QToolButton(parent),
      m_source(std::move(source)),
      m_naming(std::move(naming)),
      m_symbol(std::move(currencySymbol))
{
    setObjectName(QStringLiteral("exportButton"));
    setText(QStringLiteral("Exportar"));
    setIcon(Theme::icon(QStringLiteral("download"), Theme::mutedText, 20));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("exportMenu"));
    const QList<std::tuple<QString, QString, ExportFormat>> formats = {
        {QStringLiteral("exportCsv"), QStringLiteral("CSV"), ExportFormat::Csv},
        {QStringLiteral("exportXlsx"), QStringLiteral("Excel (XLSX)"), ExportFormat::Xlsx},
        {QStringLiteral("exportPdf"), QStringLiteral("PDF"), ExportFormat::Pdf},
    };
    for (const auto& [name, label, format] : formats) {
        QAction* action = menu->addAction(label);
        action->setObjectName(name);
        const ExportFormat f = format;
        connect(action, &QAction::triggered, this, [this, f]() { fireAndForget(exportAs(f)); });
    }
    setMenu(menu);
    // In InstantPopup mode a press opens the menu and this signal stays silent; it matters once
    // exportAs has switched to DelayedPopup. Only the flag is raised here, and exportAs restores
    // the button when the writer returns.
    connect(this, &QToolButton::clicked, this, [this]() {
        if (m_cancel)
            m_cancel->store(true);
    });
}

void ExportButton::_setProgress(int percent)
{
    setText(QStringLiteral("Exportando… %1 %").arg(percent));
}

QCoro::Task<void> ExportButton::exportAs(ExportFormat format)
{
    if (m_cancel)
        co_return;
    QPointer<ExportButton> self(this);
    const auto [name, period] = m_naming();
    FileDialogs::Request request;
    request.title = QStringLiteral("Exportar ") + name;
    request.suggestedName = ReportExport::fileName(name, period, format);
    request.extensions = {ReportExport::extension(format)};
    const std::optional<QString> path = co_await FileDialogs::askSavePath(request);
    if (!self || !path)
        co_return;
    // The coroutine holds its own share of the flag, so it stays valid even if the button is
    // destroyed during the write.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    setPopupMode(QToolButton::DelayedPopup);
    _setProgress(0);
    bool written = false;
    QString message;
    try {
        auto reading = m_source();
        ReportTable table = co_await std::move(reading);
        if (!self)
            co_return;
        QPointer<ExportButton> target(this);
        const ReportExport::Progress progress = [target](int percent) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, percent]() {
                    // Progress arrives through the event loop, so this may run after the export
                    // has ended or the button is gone. Without the check a late call would put a
                    // percentage back over "Exportar".
                    if (target && target->exporting())
                        target->_setProgress(percent);
                },
                Qt::QueuedConnection);
        };
        QString path2 = *path;
        QString symbol = m_symbol();
        auto writing = ReportExport::writeFile(std::move(table), format, path2, symbol, progress, cancel);
        co_await std::move(writing);
        written = true;
        message = QStringLiteral("Archivo guardado: ") + QFileInfo(*path).fileName();
    } catch (const AppError& e) {
        message = e.text();
    }
    if (!self)
        co_return;
    m_cancel.reset();
    setPopupMode(QToolButton::InstantPopup);
    setText(QStringLiteral("Exportar"));
    showSnack(this, message, !written);
    emit finished(written);
}
