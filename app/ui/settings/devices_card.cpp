/*
 * Lists the devices registered for the company on the sync server, and lets an administrator add
 * one with a join code or revoke one. Requests go through the DeviceApi that _api() builds from
 * the server's address and a key. reload() reads the devices into m_devices and calls showList(),
 * which rebuilds the rows. _addDevice() reloads once its dialog is done and _revoke() after its
 * request, so that the rows follow the server. Coroutines that use the card after a wait hold a
 * QPointer to it and check it first.
 */
#include "ui/settings/devices_card.h"

#include "core/dates.h"
#include "core/fire_and_forget.h"
#include "platform/deployment_settings.h"
#include "services/sync/device_credentials.h"
#include "services/sync/sync_service.h"
#include "state/auth_provider.h"
#include "ui/settings/record_row.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/status_chip.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// False when nobody is signed in, so callers need no test of their own for a missing user.
bool isAdmin(const AuthProvider& auth)
{
    return auth.user() && auth.user()->isAdmin();
}

} // namespace

DevicesCard::DevicesCard(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("devicesCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    Theme::setClass(card, QStringLiteral("card"));
    card->setMaximumWidth(620);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Equipos"), card);
    Theme::setTextRole(title, Theme::TextRole::heading);
    m_addButton = new QPushButton(Theme::icon(QStringLiteral("add"), Qt::white, 20), QStringLiteral("Agregar equipo"),
                                  card);
    m_addButton->setObjectName(QStringLiteral("addDeviceButton"));
    Theme::setClass(m_addButton, QStringLiteral("primary"));
    m_addButton->setMinimumHeight(40);
    // Decided once, when the card is made. _addDevice() tests the role again at the click, as the
    // session may have changed since.
    m_addButton->setVisible(isAdmin(m_auth));
    header->addWidget(title, 1);
    header->addWidget(m_addButton);
    column->addLayout(header);

    m_status = new QLabel(card);
    m_status->setObjectName(QStringLiteral("devicesStatus"));
    m_status->setWordWrap(true);
    // The label can carry the text of an error; as plain text, characters such as "<" in it are
    // not taken for markup.
    m_status->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_status, Theme::TextRole::small);
    column->addWidget(m_status);

    m_listBox = new QWidget(card);
    m_listBox->setObjectName(QStringLiteral("devicesList"));
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    column->addWidget(m_listBox);

    connect(m_addButton, &QPushButton::clicked, this, [this]() { fireAndForget(_addDevice()); });
    // A QCoro task runs at once up to its first suspension, so the widgets that reload() writes to
    // must exist before this call.
    fireAndForget(reload());
}

// Builds the client for the sync server, or gives nullopt if there is no company, no configured
// server or no key. The key stored for this company comes first; the one from the deployment
// settings is used only if that is empty.
QCoro::Task<std::optional<DeviceApi>> DevicesCard::_api()
{
    const std::optional<Company> company = m_auth.company();
    if (!company || !SyncService::serverConfigured())
        co_return std::nullopt;
    QString key = co_await DeviceCredentials::key(m_auth.database(), company->id);
    // From here on no member of the card is used, so this coroutine needs no QPointer check after
    // its wait. Its callers make that check themselves.
    if (key.isEmpty())
        key = DeploymentSettings::syncApiKey();
    if (key.isEmpty())
        co_return std::nullopt;
    co_return DeviceApi(DeploymentSettings::syncUrl(), key);
}

// Reads the devices again and redraws the rows. loaded() is emitted when the list was read, when
// the request failed and when no request was possible, but not if the card was destroyed during a
// wait.
QCoro::Task<void> DevicesCard::reload()
{
    QPointer<DevicesCard> self(this);
    const std::optional<Company> company = m_auth.company();
    const std::optional<DeviceApi> api = co_await _api();
    if (!self)
        co_return;
    if (!api || !company) {
        // Without a client there is nothing to list or add, so old rows are dropped and the button
        // is disabled. The text tells a missing server apart from a device that has no key yet.
        m_devices.clear();
        m_status->setText(SyncService::serverConfigured()
                              ? QStringLiteral("Este equipo aún no está registrado en el servidor de sincronización: "
                                               "sincronice una vez para verlo.")
                              : QStringLiteral("No hay servidor de sincronización configurado."));
        m_addButton->setEnabled(false);
        showList();
        emit loaded();
        co_return;
    }
    m_status->setText(QStringLiteral("Cargando equipos..."));
    QString failure;
    QList<DeviceInfo> devices;
    try {
        devices = co_await api->devices(company->id);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    m_addButton->setEnabled(true);
    // Only a successful answer replaces m_devices. After a failure the previous list stays and is
    // drawn again under the error message.
    if (failure.isEmpty()) {
        m_devices = devices;
        m_status->setText(devices.isEmpty() ? QStringLiteral("Aún no hay equipos registrados.") : QString());
    } else {
        m_status->setText(QStringLiteral("No se pudo leer la lista de equipos: ") + failure);
    }
    // With devices listed and no error the text is empty; a hidden label takes no height or
    // spacing in the column.
    m_status->setVisible(!m_status->text().isEmpty());
    showList();
    emit loaded();
}

void DevicesCard::showList()
{
    // takeAt() removes the layout item but does not delete its widget, so both are deleted here.
    // Without this, each reload would add its rows below the old ones.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool admin = isAdmin(m_auth);
    for (const DeviceInfo& d : m_devices) {
        const QString id = QString::number(d.id);
        // A device without a name is shown by its number: id 7 becomes "Equipo 7".
        const QString name = d.name.isEmpty() ? QStringLiteral("Equipo ") + id : d.name;
        auto* row = new RecordRow(QStringLiteral("device"), id, QStringLiteral("computer"),
                                  d.revoked ? Theme::mutedText : Theme::seed, name, m_listBox);
        if (d.current)
            row->addChip(new StatusChip(QStringLiteral("Este equipo"), Theme::seed));
        if (d.revoked)
            row->addChip(new StatusChip(QStringLiteral("Revocado"), Theme::error));
        row->addLine(QStringLiteral("Serie ") + d.receiptSeries, QStringLiteral("deviceSeries_") + id);
        row->addLine(d.lastSync ? QStringLiteral("Última sincronización: ") + Dates::full(*d.lastSync)
                                : QStringLiteral("Aún no se sincroniza"),
                     QStringLiteral("deviceLastSync_") + id);
        // The button is offered to administrators only, and not for this computer itself or for a
        // device that is already revoked.
        if (admin && !d.current && !d.revoked) {
            QToolButton* revoke = row->addButton(QStringLiteral("deviceRevoke_") + id, QStringLiteral("block"),
                                                 Theme::error, QStringLiteral("Revocar"));
            revoke->setText(QStringLiteral("Revocar"));
            revoke->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // The device is captured by value because m_devices may be replaced by a reload before
            // the click.
            connect(revoke, &QToolButton::clicked, this, [this, d]() { fireAndForget(_revoke(d)); });
        }
        m_list->addWidget(row);
    }
}

// Requests a join code, shows it in a dialog and reads the list again afterwards. If there is no
// company, administrator or client it ends without a message.
QCoro::Task<void> DevicesCard::_addDevice()
{
    QPointer<DevicesCard> self(this);
    const std::optional<Company> company = m_auth.company();
    if (!company || !isAdmin(m_auth))
        co_return;
    const std::optional<DeviceApi> api = co_await _api();
    if (!self || !api)
        co_return;
    // Disabled during the request so that a second click does not create another code.
    m_addButton->setEnabled(false);
    QString failure;
    JoinCode code;
    try {
        code = co_await api->createJoinCode(company->id);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    m_addButton->setEnabled(true);
    if (!failure.isEmpty()) {
        showSnack(this, QStringLiteral("No se pudo crear el código: ") + failure, true);
        co_return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("joinCodeDialog"));
    dialog->setWindowTitle(QStringLiteral("Agregar equipo"));
    // The dialog deletes itself when it is closed; being a child of the card, it also goes if the
    // card is destroyed first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* intro = new QLabel(QStringLiteral("En el equipo nuevo, elija «Unirse a una empresa existente» y escriba "
                                            "este código:"),
                             dialog);
    intro->setWordWrap(true);
    // Split after the fourth character to make it easier to read and type: ABCD1234 is shown as
    // ABCD-1234.
    const QString shown = code.code.left(4) + QLatin1Char('-') + code.code.mid(4);
    auto* text = new QLabel(shown, dialog);
    text->setObjectName(QStringLiteral("joinCodeText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("QLabel { font-size: 32px; font-weight: 700; letter-spacing: 4px; }"));
    // The hour comes from the server's answer, while the 15 minutes are fixed text, so the two
    // have to agree.
    auto* expiry = new QLabel(QStringLiteral("Vale una sola vez, hasta las ") + code.expiresAt.toString("HH:mm")
                                  + QStringLiteral(" (15 minutos)."),
                              dialog);
    expiry->setObjectName(QStringLiteral("joinCodeExpiry"));
    expiry->setWordWrap(true);
    expiry->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(Theme::mutedText.name()));
    auto* done = new QPushButton(QStringLiteral("Listo"), dialog);
    done->setObjectName(QStringLiteral("joinCodeDone"));
    Theme::setClass(done, QStringLiteral("primary"));
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(intro);
    column->addWidget(text);
    column->addWidget(expiry);
    column->addWidget(done);
    co_await openDialog(dialog);
    // A device that joined while the dialog was open appears through this reload.
    if (self)
        co_await reload();
}

// Asks for confirmation, revokes the device and reads the list again. The device is taken by
// value: a reload deletes the row whose button started this, and the coroutine must not depend on
// it.
QCoro::Task<void> DevicesCard::_revoke(DeviceInfo device)
{
    QPointer<DevicesCard> self(this);
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    QString title = QStringLiteral("Revocar equipo");
    QString message = QStringLiteral("«") + device.name + QStringLiteral("» dejará de sincronizarse con la empresa. "
                                                                        "Sus datos quedan en ese equipo. ¿Continuar?");
    QString confirm = QStringLiteral("Revocar");
    const bool yes = co_await confirmDialog(this, std::move(title), std::move(message), std::move(confirm), true);
    if (!self || !yes)
        co_return;
    // The client is built after the confirmation, so the key is read at the time of the request
    // and not before the user's answer.
    const std::optional<DeviceApi> api = co_await _api();
    if (!self || !api)
        co_return;
    QString failure;
    try {
        co_await api->revoke(company->id, device.id);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        showSnack(this, QStringLiteral("Equipo revocado"));
    else
        showSnack(this, QStringLiteral("No se pudo revocar: ") + failure, true);
    // Runs after a failure too, so that the rows show the state the server reports now.
    co_await reload();
}
