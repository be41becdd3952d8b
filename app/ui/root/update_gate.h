#pragma once

#include <QWidget>

// Wraps the auth gate; checks once per start for a newer version of the
// program after the first frame.
class UpdateGate : public QWidget {
    Q_OBJECT
public:
    UpdateGate(QWidget* child, QWidget* parent = nullptr);
};
