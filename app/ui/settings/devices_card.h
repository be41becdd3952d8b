#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "services/sync/device_api.h"

class AuthProvider;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The "Equipos" card of the sync tab: the computers of the signed-in
// company on the sync server (name, receipt series, last sync), each but
// this one revocable by an administrator after a confirmation, and "Agregar
// equipo", which shows an administrator a new join code and its expiry.
//
// Children: "devicesList" with a "deviceRow_<id>" per computer and its
// "deviceRevoke_<id>", "devicesStatus", "addDeviceButton"; the code dialog
// "joinCodeDialog" with "joinCodeText" and "joinCodeExpiry".
class DevicesCard : public QWidget {
    Q_OBJECT
public:
    explicit DevicesCard(AuthProvider& auth, QWidget* parent = nullptr);

    const QList<DeviceInfo>& devices() const { return m_devices; }
    // Reads the list again from the server.
    QCoro::Task<void> reload();

signals:
    // The list was read (or failed to be).
    void loaded();

private:
    QCoro::Task<std::optional<DeviceApi>> _api();
    QCoro::Task<void> _addDevice();
    QCoro::Task<void> _revoke(DeviceInfo device);
    void showList();

    AuthProvider& m_auth;
    QList<DeviceInfo> m_devices;
    QVBoxLayout* m_list;
    QWidget* m_listBox;
    QLabel* m_status;
    QPushButton* m_addButton;
};
