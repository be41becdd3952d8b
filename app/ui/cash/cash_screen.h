#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthProvider;
class CashSessionsModel;
class CashTill;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

// "Caja": the till of this computer (open it, cash in and out, the X report,
// close it) and the branch's sessions (an administrator's list has every
// user's, a seller's their own) with the movements and the report of the
// chosen one. Children: "cashStatus", "cashOpenButton", "cashInButton",
// "cashOutButton", "cashXButton", "cashCloseButton", "cashSessionsTable",
// "cashMovements", "cashPrintReport", "cashSavePdf". An administrator also
// sees the branch's latest openings of the drawer without a sale, from
// every computer ("cashDrawerOpenings").
class CashScreen : public QWidget {
    Q_OBJECT
public:
    CashScreen(AuthProvider& auth, QWidget* parent = nullptr);

    CashTill& till() const { return *m_till; }
    // Reads the till and the list again.
    QCoro::Task<void> reload();

private:
    void _refreshButtons();
    QCoro::Task<void> _showSelected();
    QCoro::Task<void> _run(QCoro::Task<bool> action);
    QCoro::Task<void> _savePdf();
    QString _selectedId() const;

    AuthProvider& m_auth;
    CashTill* m_till;
    CashSessionsModel* m_model;
    QLabel* m_status;
    QPushButton* m_open;
    QPushButton* m_in;
    QPushButton* m_out;
    QPushButton* m_x;
    QPushButton* m_close;
    QTableView* m_table;
    QLabel* m_movements;
    QPushButton* m_print;
    QPushButton* m_save;
    QLabel* m_openingsTitle;
    QListWidget* m_openings;
    bool m_busy = false;
};
