#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;

// A card with a tinted icon square on the left and, on the right, a small
// grey title, a large bold value (scaled down to fit) and an optional
// subtitle. Children: "statTitle", "statValue", "statSubtitle", "statIcon".
class StatCard : public QFrame {
    Q_OBJECT
public:
    StatCard(const QString& title, const QString& value, const QString& icon, const QColor& color,
             const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setValue(const QString& value);
    // An empty subtitle hides the line.
    void setSubtitle(const QString& subtitle);

    QString title() const;
    QString value() const;
    QString subtitle() const;

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_value;
    QLabel* m_subtitle;
};
