#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QBoxLayout;
class FlowLayout;

// The title (24, bold) with its subtitle (13, grey) and the screen's actions:
// on the same row in the wide layout, wrapped below the title with 8 between
// them in the narrow one (decided by isMobileWidth on every resize).
// Children: "headerTitle", "headerSubtitle".
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    ScreenHeader(const QString& title, const QString& subtitle, const QList<QWidget*>& actions = {},
                 QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // Appends an action control (the header takes ownership).
    void addAction(QWidget* action);

    bool isNarrow() const { return m_narrow; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_titleBlock;
    QWidget* m_actionsBox;
    FlowLayout* m_actionsLayout;
    QBoxLayout* m_layout;
    QList<QWidget*> m_actions;
    QWidget* m_watchedWindow = nullptr;
    bool m_narrow = false;
};
