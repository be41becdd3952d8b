#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a round knob, tinted with the seed
// colour when on. It is a checkable button, so toggled() and setChecked()
// work as usual; a disabled switch is drawn faded and does not react.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& name, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
