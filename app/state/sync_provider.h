#pragma once

#include <QObject>

// The state of the cloud synchronisation and its timer.
class SyncProvider : public QObject {
    Q_OBJECT
public:
    explicit SyncProvider(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
