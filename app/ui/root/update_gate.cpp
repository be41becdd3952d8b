#include "ui/root/update_gate.h"

#include <QVBoxLayout>

UpdateGate::UpdateGate(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("updateGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
}
