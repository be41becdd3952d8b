#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// Centred: an icon in a light grey circle, a title, an optional subtitle and
// an optional action button (the widget takes ownership of it).
// Children: "emptyIcon", "emptyTitle", "emptySubtitle".
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& icon, const QString& title, const QString& subtitle = {},
               QWidget* action = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};
