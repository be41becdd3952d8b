#pragma once

#include "data/records/company.h"
#include "data/records/sale.h"
#include "data/sale_repo.h"
#include "services/invoicing/cpe_info.h"
#include "services/invoicing/fact_config.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class AuthProvider;
class FacturacionService;
class SyncProvider;
class EmptyState;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SalesRowsModel;
class ScreenHeader;

// "Ventas": the company's sales of a date range (today when it opens; none
// lists the 200 newest of all dates), a search by customer or receipt number
// that runs on every keystroke, the total of the valid sales, and per sale
// the detail, reprint, issuing a boleta or factura later, the state of its
// document, a retry, and voiding (with a credit note when its document was
// accepted). Controls: "salesHeader", "rangeButton", "clearRangeButton",
// "salesSearch", "salesBody" (pages "salesLoading", "salesEmpty",
// "salesList"); the row menu "saleRowMenu" whose actions carry their value.
class SalesScreen : public QWidget {
    Q_OBJECT
public:
    using Range = std::pair<QDate, QDate>;

    SalesScreen(AuthProvider& auth, SyncProvider& sync, FacturacionService& facturacion, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    SalesRowsModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }
    const std::optional<Range>& range() const { return m_range; }
    const FactConfig& invoicingConfig() const { return m_config; }

    // Sets or removes the range and reloads.
    void setRange(std::optional<Range> range);
    // The values the row's menu offers.
    QStringList menuValues(int row) const;
    QMenu* openRowMenu(int row, const QPoint& globalPos);
    // Runs a menu value ("detail", "emit03", "emit01", "cpe_refresh",
    // "cpe_retry", "cpe_credit_note", "return", "void") or "reprint" for the
    // sale of that row.
    void runAction(const QString& value, int row);

signals:
    // After every load that reached the screen (tests wait on it).
    void loaded();

private:
    QString _symbol() const;
    void _showState();
    void _updateRangeButton();
    void _load();
    QCoro::Task<void> _loadTask();
    QCoro::Task<void> _loadConfig();
    QCoro::Task<void> _chooseRange();
    QCoro::Task<void> _detail(Sale sale);
    QCoro::Task<void> _reprint(Sale sale);
    QCoro::Task<void> _emit(Sale sale, QString kind);
    QCoro::Task<void> _refresh(Sale sale);
    QCoro::Task<void> _void(Sale sale);
    // "Devolver productos": the return dialog, the return with its credit
    // note, the return slip.
    QCoro::Task<void> _return(Sale sale);
    // The reason typed in the void dialog; none when cancelled or too short.
    QCoro::Task<std::optional<QString>> _askReason();
    // The credit note of the document, or none with the failure's text.
    static QCoro::Task<std::optional<CpeInfo>> _creditNote(FacturacionService& facturacion, Company company, Sale sale,
                                                           CpeInfo doc, QString reason,
                                                           std::shared_ptr<QString> failure);
    QCoro::Task<void> _voidWithCreditNote(Sale sale, CpeInfo doc);
    // A voided sale whose document was accepted afterwards.
    QCoro::Task<void> _creditNoteOfVoidedSale(Sale sale);
    // Voids the sale and settles its queued document; a send under way is
    // awaited, and a document it got accepted asks for the credit note.
    QCoro::Task<void> _voidLocally(Sale sale);
    // Runs an action that changes a sale or its document; while it goes on a
    // second such action on the same sale is ignored.
    QCoro::Task<void> _runGuarded(QString value, Sale sale);

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    FacturacionService& m_facturacion;
    SaleRepo m_repo;
    std::optional<Range> m_range;
    QString m_query;
    FactConfig m_config;
    bool m_loading = true;
    bool m_loadedOnce = false;
    bool m_configLoading = false;
    int m_generation = 0;
    QSet<QString> m_busy;

    ScreenHeader* m_header;
    QPushButton* m_rangeButton;
    QToolButton* m_clearRange;
    QLineEdit* m_search;
    QStackedWidget* m_body;
    SalesRowsModel* m_model;
    QListView* m_list;
};
