#pragma once

#include "data/product_import.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>
#include <atomic>
#include <memory>

class AppDatabase;

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "Importar productos": a CSV or XLSX file ("importChooseFile"), its
// columns matched to the product's fields (one drop-down per field,
// "importMap_<n>" in the order of ImportMapping::fields, guessed from the
// header), the first rows with what each would do ("importPreview", the
// last column "Resultado": "nuevo", "actualiza" or the reason it is
// refused), every refused row with its reason ("importRefused"), the counts
// ("importSummary"), "Importar" ("importRun") with a progress bar
// ("importProgress"); "Cancelar" ("importCancel") closes, or while the
// import runs stops it and nothing is stored.
class ImportProductsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int previewRows = 20;

    ImportProductsDialog(AppDatabase& db, QString companyId, QString branchId, QWidget* parent = nullptr);

    // Reads the file and checks its rows (what "Elegir archivo" does after
    // the dialog).
    QCoro::Task<void> load(QString path);
    QCoro::Task<void> runImport();

    const QList<ImportRow>& rows() const { return m_rows; }
    bool checking() const { return m_checking; }
    const ImportSummary& summary() const { return m_summary; }

signals:
    void checked();
    // The import ended, written or not.
    void importEnded(bool written);

private:
    QCoro::Task<void> _chooseFile();
    QCoro::Task<void> _check();
    ImportMapping _mapping() const;
    void _showRows();

    QString m_companyId;
    QString m_branchId;
    QList<QStringList> m_fileRows; // without the header
    QStringList m_header;
    QList<ImportRow> m_rows;
    ImportSummary m_summary;
    QList<QComboBox*> m_maps;
    QLabel* m_file = nullptr;
    QTableWidget* m_preview = nullptr;
    QTableWidget* m_refused = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_checking = false;
    int m_checks = 0;

private:
    AppDatabase& m_db;
};
