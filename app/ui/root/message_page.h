#pragma once

#include <QWidget>

// A plain page with a title and one message and nothing else: what kept the
// program from opening its data (another copy running, a damaged or foreign
// file, no permission, a full disk, a newer version) and what to do.
class MessagePage : public QWidget {
    Q_OBJECT
public:
    MessagePage(const QString& title, const QString& message, QWidget* parent = nullptr);
};
