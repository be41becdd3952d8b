/*
 * Builds a row from two nested layouts: a horizontal line holding the icon, the text column and
 * any buttons, and a title row at the top of that column. The constructor lays out the fixed
 * parts, and the add methods then extend the layout they belong to. Widgets made or added here
 * become children of the row, which deletes them with itself.
 */
#include "ui/settings/record_row.h"

#include "ui/theme/theme.h"
#include "ui/widgets/status_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

RecordRow::RecordRow(const QString& kind, const QString& id, const QString& icon, const QColor& tint,
                     const QString& name, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(kind + QStringLiteral("Row_") + id);
    // QLabel derives from QFrame, so without the object name in the selector the labels inside
    // would get the border too.
    setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; }")
                      .arg(objectName(), Theme::border.name()));
    m_line = new QHBoxLayout(this);
    m_line->setContentsMargins(12, 10, 8, 10);
    m_line->setSpacing(12);

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(kind + QStringLiteral("Icon"));
    iconLabel->setFixedSize(40, 40);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setPixmap(Theme::icon(icon, tint, 22).pixmap(22, 22));
    // An alpha of 31 out of 255 gives a tint of about 12%, and a radius of 20 on a 40 pixel square
    // makes a circle.
    iconLabel->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 31); border-radius: 20px; }")
                                 .arg(tint.red())
                                 .arg(tint.green())
                                 .arg(tint.blue()));
    m_line->addWidget(iconLabel);

    m_texts = new QVBoxLayout;
    m_texts->setSpacing(4);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(6);
    auto* nameLabel = new QLabel(name, this);
    nameLabel->setObjectName(kind + QStringLiteral("Name_") + id);
    nameLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    m_titleRow->addWidget(nameLabel);
    m_titleRow->addStretch(1);
    m_texts->addLayout(m_titleRow);
    // The text column takes the spare width, which keeps later buttons at the right edge.
    m_line->addLayout(m_texts, 1);
}

void RecordRow::addChip(StatusChip* chip)
{
    chip->setParent(this);
    // With only the name and the stretch, count is 2 and the chip goes to index 1; the next one
    // goes to index 2, after it.
    m_titleRow->insertWidget(m_titleRow->count() - 1, chip); // before the stretch
}

// The returned label stays owned by the row; callers may keep it to change the text.
QLabel* RecordRow::addLine(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(objectName);
    Theme::setClass(label, QStringLiteral("muted"));
    m_texts->addWidget(label);
    return label;
}

QToolButton* RecordRow::addButton(const QString& objectName, const QString& icon, const QColor& color,
                                  const QString& toolTip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(Theme::icon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    m_line->addWidget(button);
    return button;
}
