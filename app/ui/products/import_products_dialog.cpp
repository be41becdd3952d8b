/*
 * Takes a product table from file to database: pick it, match its columns to product fields, see
 * what each row would do, then write. Choosing a file leads to load, which guesses a mapping and
 * calls _check; _check stores the judged rows in m_rows and _showRows draws them. A drop-down
 * choice runs _check again, and runImport writes m_rows as last checked. m_checks marks overtaken
 * checks, and m_cancel is set only while an import runs. Code resuming after a wait tests a
 * QPointer first, because the dialog may have been destroyed meanwhile.
 */
#include "ui/products/import_products_dialog.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/file_dialogs.h"
#include "services/export/table_file.h"
#include "ui/invoicing/system_file_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The database is kept by reference, so it must outlive the dialog. The widgets are built once;
// load and _showRows only refill them.
ImportProductsDialog::ImportProductsDialog(AppDatabase& db, QString companyId, QString branchId, QWidget* parent)
    : QDialog(parent), m_companyId(std::move(companyId)), m_branchId(std::move(branchId)), m_db(db)
{
    setObjectName(QStringLiteral("importProductsDialog"));
    setWindowTitle(QStringLiteral("Importar productos"));
    SystemFileDialog::install();
    resize(900, 640);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);

    auto* fileRow = new QHBoxLayout();
    auto* choose = new QPushButton(Theme::icon(QStringLiteral("upload_file"), Theme::seed, 18),
                                   QStringLiteral("Elegir archivo (CSV o XLSX)"), this);
    choose->setObjectName(QStringLiteral("importChooseFile"));
    m_file = new QLabel(QStringLiteral("Ningún archivo elegido"), this);
    m_file->setObjectName(QStringLiteral("importFile"));
    Theme::setClass(m_file, QStringLiteral("muted"));
    fileRow->addWidget(choose);
    fileRow->addWidget(m_file, 1);
    column->addLayout(fileRow);
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this]() { fireAndForget(_chooseFile()); });

    auto* grid = new QGridLayout();
    const QList<ImportField> fields = ImportMapping::fields();
    // Two fields share a grid row, each with a label and a box: field 3 lands in row 1, label in
    // column 2 and box in column 3. m_maps keeps the order of ImportMapping::fields, because load
    // and _mapping pair boxes with fields by index.
    for (int i = 0; i < fields.size(); ++i) {
        auto* label = new QLabel(ImportMapping::fieldText(fields.at(i)), this);
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("importMap_%1").arg(i));
        box->addItem(QStringLiteral("(no importar)"), -1);
        grid->addWidget(label, i / 2, (i % 2) * 2);
        grid->addWidget(box, i / 2, (i % 2) * 2 + 1);
        // activated fires only when the user picks an entry, so load can refill the boxes without
        // starting a check for each one.
        connect(box, &QComboBox::activated, this, [this]() { fireAndForget(_check()); });
        m_maps << box;
    }
    column->addLayout(grid);

    m_summaryLabel = new QLabel(this);
    m_summaryLabel->setObjectName(QStringLiteral("importSummary"));
    column->addWidget(m_summaryLabel);
    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("importPreview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->hide();
    column->addWidget(m_preview, 2);
    auto* refusedTitle = new QLabel(QStringLiteral("Filas rechazadas"), this);
    column->addWidget(refusedTitle);
    m_refused = new QTableWidget(0, 2, this);
    m_refused->setObjectName(QStringLiteral("importRefused"));
    m_refused->setHorizontalHeaderLabels({QStringLiteral("Fila"), QStringLiteral("Motivo")});
    m_refused->horizontalHeader()->setStretchLastSection(true);
    m_refused->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_refused->verticalHeader()->hide();
    column->addWidget(m_refused, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->hide();
    column->addWidget(m_progress);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelButton->setObjectName(QStringLiteral("importCancel"));
    Theme::setClass(m_cancelButton, QStringLiteral("text"));
    m_run = new QPushButton(QStringLiteral("Importar"), this);
    m_run->setObjectName(QStringLiteral("importRun"));
    Theme::setClass(m_run, QStringLiteral("primary"));
    // Stays off until _showRows finds at least one row that can be created or updated.
    m_run->setEnabled(false);
    // Enter in a field never presses a button of this dialog.
    m_cancelButton->setAutoDefault(false);
    m_run->setAutoDefault(false);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_run);
    column->addLayout(buttons);
    // While an import runs, the button only raises the stop flag and the dialog stays open;
    // runImport then ends in its own way. Otherwise it closes the dialog.
    connect(m_cancelButton, &QPushButton::clicked, this, [this]() {
        if (m_cancel)
            m_cancel->store(true);
        else
            reject();
    });
    connect(m_run, &QPushButton::clicked, this, [this]() { fireAndForget(runImport()); });
}

QCoro::Task<void> ImportProductsDialog::_chooseFile()
{
    // The dialog can go away while the file chooser is open, so load runs only if it still exists
    // and a path came back.
    QPointer<ImportProductsDialog> self(this);
    FileDialogs::Request request;
    request.title = QStringLiteral("Importar productos");
    request.extensions = {QStringLiteral("csv"), QStringLiteral("xlsx")};
    const std::optional<QString> path = co_await FileDialogs::askOpenPath(request);
    if (self && path)
        co_await load(*path);
}

// Treats the first row as the header and the rest as data. A file that fails to read with an
// AppError, or has no rows at all, changes only the file label: the rows and mapping of an earlier
// file stay.
QCoro::Task<void> ImportProductsDialog::load(QString path)
{
    QPointer<ImportProductsDialog> self(this);
    QList<QStringList> rows;
    try {
        rows = TableFile::read(path);
    } catch (const AppError& e) {
        m_file->setText(e.text());
        co_return;
    }
    if (rows.isEmpty()) {
        m_file->setText(QStringLiteral("El archivo está vacío."));
        co_return;
    }
    // The header is not counted, so 11 rows read show as "10 filas". The count must come before
    // takeFirst removes the header.
    m_file->setText(QFileInfo(path).fileName() + QStringLiteral(" · %1 filas").arg(rows.size() - 1));
    m_header = rows.takeFirst();
    m_fileRows = rows;
    const ImportMapping guess = ImportMapping::guess(m_header);
    const QList<ImportField> fields = ImportMapping::fields();
    for (int i = 0; i < m_maps.size(); ++i) {
        QComboBox* box = m_maps.at(i);
        box->clear();
        box->addItem(QStringLiteral("(no importar)"), -1);
        // Each entry carries its zero-based column as data, which is what _mapping reads back. A
        // blank heading is named by position, so column 0 becomes "Columna 1".
        for (int c = 0; c < m_header.size(); ++c)
            box->addItem(m_header.at(c).isEmpty() ? QStringLiteral("Columna %1").arg(c + 1) : m_header.at(c), c);
        // Entry 0 is "(no importar)", so a guess of column 2 selects entry 3, and no guess selects
        // entry 0.
        const auto col = guess.column(fields.at(i));
        box->setCurrentIndex(col ? *col + 1 : 0);
    }
    co_await _check();
    if (!self)
        co_return;
}

ImportMapping ImportProductsDialog::_mapping() const
{
    ImportMapping mapping;
    const QList<ImportField> fields = ImportMapping::fields();
    for (int i = 0; i < m_maps.size(); ++i) {
        // The skip entry holds -1, and such a field is left out of the mapping altogether.
        const int col = m_maps.at(i)->currentData().toInt();
        if (col >= 0)
            mapping.columns.insert(fields.at(i), col);
    }
    return mapping;
}

QCoro::Task<void> ImportProductsDialog::_check()
{
    QPointer<ImportProductsDialog> self(this);
    if (m_fileRows.isEmpty())
        co_return;
    // Numbers this check so that only the newest one may publish. If check 1 is still waiting when
    // a new choice starts check 2, check 1 resumes, sees 1 != 2 and returns; m_checking stays true
    // until check 2 clears it.
    const int check = ++m_checks;
    m_checking = true;
    m_run->setEnabled(false);
    try {
        const ProductImport import(m_db, m_companyId, m_branchId);
        auto checking = import.check(m_fileRows, _mapping());
        QList<ImportRow> rows = co_await std::move(checking);
        if (!self || check != m_checks)
            co_return;
        m_rows = rows;
    } catch (const AppError& e) {
        if (!self || check != m_checks)
            co_return;
        // Rows judged under an earlier mapping must not remain importable. With the list empty,
        // _showRows leaves "Importar" disabled.
        m_rows.clear();
        m_summaryLabel->setText(e.text());
    }
    m_checking = false;
    _showRows();
    emit checked();
}

// Matches m_rows to m_fileRows by index. After a failed check m_rows is empty, and the preview
// then shows the file's cells with blank result and unit columns.
void ImportProductsDialog::_showRows()
{
    int created = 0, updated = 0, refused = 0;
    for (const ImportRow& r : m_rows) {
        if (r.status == ImportRow::Status::create)
            ++created;
        else if (r.status == ImportRow::Status::update)
            ++updated;
        else
            ++refused;
    }
    m_summaryLabel->setText(QStringLiteral("Nuevos: %1 · Actualizan: %2 · Rechazados: %3").arg(created).arg(updated).arg(refused));
    // Only the preview is cut to previewRows; the counts and the refused table cover all of
    // m_rows.
    const int shown = int(std::min<qsizetype>(previewRows, m_fileRows.size()));
    // clear also drops the header labels, so they are set again below, once the column count is
    // known.
    m_preview->clear();
    // The row's line, its result and the unit it imports with, then the
    // file's own columns.
    constexpr int fileColumns = 3;
    m_preview->setColumnCount(int(m_header.size()) + fileColumns);
    QStringList headers{QStringLiteral("Fila"), QStringLiteral("Resultado"), QStringLiteral("Unidad")};
    headers << m_header;
    m_preview->setHorizontalHeaderLabels(headers);
    m_preview->setRowCount(shown);
    for (int r = 0; r < shown; ++r) {
        m_preview->setItem(r, 0, new QTableWidgetItem(QString::number(r + 2)));
        const QStringList& cells = m_fileRows.at(r);
        // A row shorter than the header is filled up with empty cells; cells beyond the header's
        // width are not shown.
        for (int c = 0; c < m_header.size(); ++c)
            m_preview->setItem(r, c + fileColumns, new QTableWidgetItem(c < cells.size() ? cells.at(c) : QString()));
        if (r < m_rows.size()) {
            auto* item = new QTableWidgetItem(m_rows.at(r).statusText());
            item->setForeground(m_rows.at(r).status == ImportRow::Status::refused ? Theme::error : Theme::success);
            m_preview->setItem(r, 1, item);
            m_preview->setItem(r, 2, new QTableWidgetItem(m_rows.at(r).unitText()));
        }
    }
    m_refused->setRowCount(0);
    for (const ImportRow& r : m_rows) {
        if (r.status != ImportRow::Status::refused)
            continue;
        const int row = m_refused->rowCount();
        m_refused->insertRow(row);
        m_refused->setItem(row, 0, new QTableWidgetItem(QString::number(r.line)));
        m_refused->setItem(row, 1, new QTableWidgetItem(r.reason));
    }
    // One usable row is enough: 0 new, 3 updated and 5 refused still enables the button.
    m_run->setEnabled(created + updated > 0);
}

QCoro::Task<void> ImportProductsDialog::runImport()
{
    QPointer<ImportProductsDialog> self(this);
    // A set m_cancel means an import is already running. A pending check also blocks, since m_rows
    // may still belong to the previous mapping.
    if (m_cancel || m_checking || m_rows.isEmpty())
        co_return;
    // Shared between the dialog and the import, so the flag stays alive for the import even if the
    // dialog is destroyed.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    m_run->setEnabled(false);
    // A new mapping during the import would start a check that replaces m_rows and could enable
    // "Importar" again.
    for (QComboBox* box : m_maps)
        box->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();
    QPointer<QProgressBar> bar(m_progress);
    // The bar is updated through the application object's event loop, so the callback itself never
    // touches a widget. The guarded pointer is tested when the queued call runs, as the bar may be
    // gone by then.
    const ProductImport::Progress progress = [bar](int done, int total) {
        // Whole percent, rounded down: 1 of 3 gives 33. A total of zero counts as finished and
        // avoids dividing by zero.
        const int percent = total > 0 ? done * 100 / total : 100;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [bar, percent]() {
                if (bar)
                    bar->setValue(percent);
            },
            Qt::QueuedConnection);
    };
    bool written = false;
    QString message;
    try {
        const ProductImport import(m_db, m_companyId, m_branchId);
        auto running = import.run(m_rows, progress, cancel);
        const ImportSummary summary = co_await std::move(running);
        if (!self)
            co_return;
        m_summary = summary;
        written = true;
        message = QStringLiteral("Importados: %1 nuevos, %2 actualizados").arg(summary.created).arg(summary.updated);
    } catch (const AppError& e) {
        if (!self)
            co_return;
        message = e.text();
    }
    // Ends the running state, so "Cancelar" closes the dialog again and another import may start.
    m_cancel.reset();
    for (QComboBox* box : m_maps)
        box->setEnabled(true);
    m_progress->hide();
    emit importEnded(written);
    if (written) {
        // The dialog is about to close, so the message goes on the parent where there is one.
        showSnack(parentWidget() ? parentWidget() : this, message);
        accept();
    } else {
        m_summaryLabel->setText(message);
        // m_rows is unchanged after a failure, so the same rows can be tried again.
        m_run->setEnabled(true);
    }
}
