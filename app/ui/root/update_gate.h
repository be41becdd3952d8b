#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

struct UpdateSettings;

// Wraps the auth gate and shows it unchanged. Once per start, after the
// first frame, it checks for a newer signed build; when one is downloaded and
// checked it asks "Actualización disponible", and on "Reiniciar y
// actualizar" starts the installer and ends the program with 0.
class UpdateGate : public QWidget {
    Q_OBJECT
public:
    UpdateGate(QWidget* child, QWidget* parent = nullptr);

    // Runs the check with the given settings and offers what it finds.
    QCoro::Task<void> checkForUpdate(UpdateSettings settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_scheduled = false;
};
