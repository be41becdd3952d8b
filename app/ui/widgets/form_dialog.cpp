/*
 * Builds the shared frame of a form dialog: the constructor puts the heading into m_outer, and
 * fields then go wherever m_column points. addScrolledColumn() moves m_column into a scroll area,
 * so it has to run before the fields are added through column(). addButtons() appends to m_outer,
 * so it comes last.
 */
#include "ui/widgets/form_dialog.h"

#include "ui/theme/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

FormDialog::FormDialog(const QString& name, const QString& title, const QString& headingName, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(name);
    setModal(true);
    setWindowTitle(title);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(24, 20, 24, 16);
    m_outer->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(headingName);
    Theme::setClass(heading, QStringLiteral("title"));
    m_outer->addWidget(heading);
    m_column = m_outer;
}

QVBoxLayout* FormDialog::addScrolledColumn(const QString& name)
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    auto* fields = new QWidget(scroll);
    m_column = new QVBoxLayout(fields);
    m_column->setContentsMargins(0, 0, 8, 0);
    m_column->setSpacing(10);
    scroll->setWidget(fields);
    // With stretch 1 the area takes the spare height, so buttons added afterwards stay in view
    // while the fields scroll.
    m_outer->addWidget(scroll, 1);
    return m_column;
}

DialogButtons FormDialog::addButtons(const QString& cancelName, const QString& confirmName, const QString& confirmText)
{
    const DialogButtons buttons = addDialogButtons(this, m_outer, confirmText, cancelName, confirmName);
    // Answering false from accepts() leaves the dialog open.
    connect(buttons.confirm, &QPushButton::clicked, this, [this]() {
        if (accepts())
            accept();
    });
    return buttons;
}
