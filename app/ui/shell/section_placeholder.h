#pragma once

#include <QString>
#include <QWidget>

// The page of a section whose screen is not part of this build yet: its
// title and a short note, so the user knows where they are.
class SectionPlaceholder : public QWidget {
    Q_OBJECT
public:
    SectionPlaceholder(const QString& title, const QString& icon, QWidget* parent = nullptr);
};
