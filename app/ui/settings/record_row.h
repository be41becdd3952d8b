#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;
class StatusChip;

// One record of a settings list (a branch, a user): a bordered row with a
// tinted round icon, the name in bold followed by chips, muted lines under
// it, and buttons at its end. The parts are named after the record's kind
// and id: "<kind>Row_<id>", "<kind>Icon", "<kind>Name_<id>".
class RecordRow : public QFrame {
    Q_OBJECT
public:
    RecordRow(const QString& kind, const QString& id, const QString& icon, const QColor& tint, const QString& name,
              QWidget* parent);

    // A chip after the name, in the order added.
    void addChip(StatusChip* chip);
    // A muted line under the name.
    QLabel* addLine(const QString& text, const QString& objectName);
    // A flat icon button at the end of the row, in the order added.
    QToolButton* addButton(const QString& objectName, const QString& icon, const QColor& color,
                           const QString& toolTip);

private:
    QHBoxLayout* m_line;
    QHBoxLayout* m_titleRow;
    QVBoxLayout* m_texts;
};
