#pragma once

#include <QWidget>

// A plain page with one message and nothing else (the database could not be
// opened, or was made by a newer version).
class MessagePage : public QWidget {
    Q_OBJECT
public:
    explicit MessagePage(const QString& message, QWidget* parent = nullptr);
};
