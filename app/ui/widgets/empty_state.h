#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLayout;
class QSpacerItem;

// Centred: an icon in a light grey circle, a title, an optional subtitle and
// an optional action button (the widget takes ownership of it). Where the
// height does not hold them all, the icon gives way first, then the margins:
// the words are never covered.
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

    // The words and the action alone: the icon and the margins never make a
    // window taller than it can be.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the icon and the full margins only where they fit.
    void fitHeight();
    // The height of the title, subtitle and action at that width.
    int wordsHeight(int width) const;

    QLayout* m_column;
    QLabel* m_icon;
    QSpacerItem* m_iconGap;
    QWidget* m_action;
    QLabel* m_title;
    QLabel* m_subtitle;
};
