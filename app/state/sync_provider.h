#pragma once

#include <QObject>
#include <QString>

// The state of the cloud synchronisation and its timer.
class SyncProvider : public QObject {
    Q_OBJECT
public:
    explicit SyncProvider(QObject* parent = nullptr);

    // One automatic run for a company, in the background (the login screen
    // starts it for the first company). Does nothing without a server.
    void runInBackground(const QString& companyId);

signals:
    void changed();
};
