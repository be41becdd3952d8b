#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AppDatabase;

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// Joining this computer to a company another computer already holds on the
// sync server, opened on top of the login screen: the server's address
// (from the deployment settings when they give one) and the code made on
// the other computer. While the company comes, a progress bar shows the
// rows received of the total. A join whose download was cut off is
// completed with "Reintentar" without a new code. Emits closed() with the
// company's id once it is stored, or with "" when the user goes back.
//
// Children: "joinServerEdit", "joinCodeEdit", "joinButton",
// "joinBackButton", "joinError", "joinProgress", "joinStatus".
class JoinScreen : public QWidget {
    Q_OBJECT
public:
    explicit JoinScreen(AppDatabase& db, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    QString errorText() const;

    void submit();
    void goBack();

signals:
    void closed(QString companyId);

private:
    void setBusy(bool busy);
    void showError(const QString& message);
    QCoro::Task<void> checkPending();
    QCoro::Task<void> _join();

    QLineEdit* m_server;
    QLineEdit* m_code;
    QLabel* m_error;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_joinButton;
    QPushButton* m_backButton;
    bool m_busy = false;
    bool m_pending = false;

private:
    AppDatabase& m_db;
};
