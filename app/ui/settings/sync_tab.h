#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthProvider;
class SyncProvider;
class QLabel;
class QPushButton;

// The "Sincronizacion" tab of the settings: what the cloud sync does, the
// state of the last run, a connection test and a manual run. It listens to
// the SyncProvider and updates itself in place.
//
// Children: "syncExplanation", "syncStatusBox" with "syncStatusIcon" and
// "syncStatusText", buttons "syncTestButton" and "syncNowButton".
class SyncTab : public QWidget {
    Q_OBJECT
public:
    SyncTab(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);

    bool testing() const { return m_testing; }
    QString statusText() const;
    // The Material icon name shown for the current state.
    QString statusIconName() const { return m_iconName; }

private:
    void refresh();
    QCoro::Task<void> _testConnection();
    QCoro::Task<void> _syncNow();

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    bool m_testing = false;
    QString m_iconName;
    QLabel* m_statusIcon;
    QLabel* m_statusText;
    QPushButton* m_testButton;
    QPushButton* m_syncButton;
};
