/*
 * Hosts a child widget without margins and, the first time a gate is shown in the run, starts an
 * update check in the background. The check and the question are awaited in a coroutine, so the
 * child stays usable while the check runs.
 */
#include "ui/root/update_gate.h"

#include "core/fire_and_forget.h"
#include "platform/installer_launch.h"
#include "services/update/update_check.h"
#include "ui/widgets/confirm_dialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// One check per start of the program, whatever becomes of the gate.
bool checkedThisRun = false;
} // namespace

UpdateGate::UpdateGate(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("updateGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
}

// Show events repeat, for instance after the window is restored. Both flags are set before the
// timer fires, so a second event can't queue another check.
void UpdateGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_scheduled || checkedThisRun)
        return;
    m_scheduled = true;
    checkedThisRun = true;
    // After the frame being shown now has been painted.
    QTimer::singleShot(0, this, [this] { fireAndForget(checkForUpdate(UpdateSettings::fromDeployment())); });
}

QCoro::Task<void> UpdateGate::checkForUpdate(UpdateSettings settings)
{
    // The gate may be destroyed while the check is awaited; the pointer then reads null and no
    // dialog is opened on it.
    QPointer<UpdateGate> self(this);
    const auto ready = co_await UpdateCheck::run(std::move(settings));
    if (!ready || !self)
        co_return;
    const QString title = QStringLiteral("Actualización disponible");
    const QString message = QStringLiteral("Hay una versión nueva de Kalmora (") + ready->version
        + QStringLiteral("). Reinicia para actualizar; tus datos no se borran.");
    const QString restartText = QStringLiteral("Reiniciar y actualizar");
    const QString laterText = QStringLiteral("Más tarde");
    const bool restart = co_await confirmDialog(self, title, message, restartText, false, laterText);
    if (!restart)
        co_return;
    // The program ends only if the installer started; otherwise the user simply carries on.
    if (InstallerLaunch::start(ready->installerPath))
        QCoreApplication::exit(0);
}
