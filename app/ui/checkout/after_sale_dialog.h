#pragma once

#include "data/records/company.h"
#include "data/records/sale.h"
#include "services/invoicing/cpe_info.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <optional>

class AppDatabase;
class AuthProvider;
class QPushButton;

// The closing dialog of a sale: a green check, the title ("Venta NV01-...
// registrada", or the document's number and status), the change in large
// figures ("afterSaleChange", when there is any), the total and what happened to the electronic document, with "Cerrar" and the print
// button, which prints through the receipt service and keeps the dialog open
// so the receipt can be printed again. Enter prints; Escape closes. Text
// typed while it is open is the next customer's scan: the dialog keeps it,
// and the Return that ends it closes the dialog with scanned() instead of
// printing.
// Children: "afterSaleTitle", "afterSaleChange", "afterSaleText", "afterSalePrint", "afterSaleClose".
class AfterSaleDialog : public QDialog {
    Q_OBJECT
public:
    AfterSaleDialog(AppDatabase& db, Company company, Sale sale, std::optional<CpeInfo> cpe, std::optional<QString> message,
                    bool queued, QWidget* parent);

    QCoro::Task<void> print();
    // With the session given, a first print through the system dialog asks
    // whether to print directly on the printer chosen there from now on.
    void offerDirectPrintWith(AuthProvider* auth);
    bool printing() const { return m_printing; }

    // What was typed so far (the start of a scan).
    const QString& typedScan() const { return m_scan; }

signals:
    void printed(bool ok);
    // A scan ended with Return while the dialog was open; it is closed.
    void scanned(const QString& code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes a key that belongs to a scan; false for any other key.
    bool _scanKey(QKeyEvent* event);

private:
    Company m_company;
    Sale m_sale;
    std::optional<CpeInfo> m_cpe;
    QPointer<AuthProvider> m_auth;
    QPushButton* m_print;
    bool m_printing = false;
    QString m_scan;

private:
    AppDatabase& m_db;
};
