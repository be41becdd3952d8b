#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// A pill tinted with the colour at 12 % holding an optional icon and the
// label in the colour. Children: "chipIcon", "chipLabel".
class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(const QString& label, const QColor& color, const QString& icon = {},
               QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setColor(const QColor& color);
    // An empty icon name hides the icon.
    void setIcon(const QString& icon);

    QString label() const;
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QLabel* m_icon;
    QLabel* m_label;
    QColor m_color;
    QString m_iconName;
};
