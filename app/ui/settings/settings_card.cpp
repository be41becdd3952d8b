/*
 * Builds the frame that settings tabs share: a card with a vertical column, the scrolling page
 * around it and a few ready-made parts. A tab fills column() from top to bottom, so the order of
 * its calls is the order on screen, and then calls fillTab() to place the card. The record list
 * and the save button are appended to that same column.
 */
#include "ui/settings/settings_card.h"

#include "core/errors.h"
#include "ui/theme/theme.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsCard::SettingsCard(const QString& name, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    Theme::setClass(this, QStringLiteral("card"));
    setMaximumWidth(maxWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(16);
}

QPushButton* SettingsCard::addSaveButton(const QString& objectName)
{
    auto* save = new QPushButton(Theme::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Guardar cambios"),
                                 this);
    save->setObjectName(objectName);
    Theme::setClass(save, QStringLiteral("primary"));
    save->setMinimumHeight(44);
    m_column->addWidget(save, 0, Qt::AlignLeft);
    return save;
}

void SettingsCard::fillTab(QWidget* tab)
{
    fillTab(tab, {});
}

// The tab must not have a layout yet, since one is installed on it here. The page takes over the
// cards as its children, so callers can make them without a parent.
void SettingsCard::fillTab(QWidget* tab, const QList<QWidget*>& below)
{
    auto* content = new QWidget;
    content->setObjectName(objectName() + QStringLiteral("Content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    // Each card in a row of its own: the page's height is then reckoned at
    // the card's own (narrower) width, so its wrapped texts get the lines
    // they need instead of squeezing the fields below them.
    auto addCard = [column](QWidget* card) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(card, 1);
        // Takes the width the card leaves once it reaches its maximum, which keeps the card at the
        // left.
        row->addStretch(0);
        column->addLayout(row);
    };
    addCard(this);
    for (QWidget* card : below)
        addCard(card);
    column->addStretch(1);

    auto* scroll = new QScrollArea(tab);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

QString SettingsCard::failureText(const std::exception& e)
{
    const auto* app = dynamic_cast<const AppError*>(&e);
    // SqlError is tested apart because it can pass as an AppError, and its text must not reach the
    // user. Exceptions of other types get the same fixed sentence.
    if (!app || dynamic_cast<const SqlError*>(&e))
        return QStringLiteral("No se pudo guardar: error de la base de datos.");
    return QStringLiteral("No se pudo guardar: ") + app->text();
}

// Clears the rows in both cases, so a reload does not double them; the caller adds its rows after
// the call with loading false.
void SettingsCard::RecordList::show(bool loading, const QString& countText) const
{
    spinner->setVisible(loading);
    list->setVisible(!loading);
    count->setText(loading ? QString() : countText);
    // The old rows go once their events are done.
    while (QLayoutItem* item = rows->takeAt(0)) {
        // takeAt() only detaches the item: the widget would stay visible in the list, and the item
        // is now ours to delete. Rows must be added as widgets, since those inside a nested layout
        // would not be removed here.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

SettingsCard::RecordList SettingsCard::addRecordList(const QString& newIcon, const QString& newText,
                                                     const QStringList& names)
{
    RecordList parts{};
    auto* countRow = new QHBoxLayout;
    parts.count = new QLabel(this);
    // value() gives an empty name when the list is too short, where an index would be out of
    // range.
    parts.count->setObjectName(names.value(0));
    Theme::setTextRole(parts.count, Theme::TextRole::strong);
    countRow->addWidget(parts.count, 1);
    parts.newButton = new QPushButton(Theme::icon(newIcon, Qt::white, 18), newText, this);
    parts.newButton->setObjectName(names.value(1));
    Theme::setClass(parts.newButton, QStringLiteral("primary"));
    countRow->addWidget(parts.newButton);
    m_column->addLayout(countRow);

    parts.spinner = new Spinner(28, Theme::seed, this);
    parts.spinner->setObjectName(names.value(2));
    m_column->addWidget(parts.spinner, 0, Qt::AlignHCenter);
    parts.list = new QWidget(this);
    parts.list->setObjectName(names.value(3));
    parts.rows = new QVBoxLayout(parts.list);
    parts.rows->setContentsMargins(0, 0, 0, 0);
    parts.rows->setSpacing(8);
    m_column->addWidget(parts.list);
    return parts;
}
