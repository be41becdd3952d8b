/*
 * Builds a modal list of sections plus a logout row, where a click ends the dialog with a number
 * that tells the choice. The caller decodes that number with the static helpers of MoreSheet and
 * acts on it; nothing is navigated here.
 */
#include "ui/shell/more_sheet.h"

#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/elided_label.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* sheetRow(const QString& icon, const QString& label, bool selected, QWidget* parent)
{
    auto* row = new QPushButton(Theme::icon(icon, selected ? Theme::seed : Theme::text, 22),
                                QStringLiteral("  ") + label, parent);
    row->setCursor(Qt::PointingHandCursor);
    // Checkable only so that the selected row can be drawn differently; the dialog closes on a
    // click, so the toggled state does not matter.
    row->setCheckable(true);
    row->setChecked(selected);
    Theme::setClass(row, QStringLiteral("sheetRow"));
    return row;
}

} // namespace

MoreSheet::MoreSheet(const QList<Entry>& entries, int selected, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("moreSheet"));
    setModal(true);
    // A click above the sheet closes it without a choice.
    closeOnOutsideClick(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(2);
    for (const Entry& e : entries) {
        auto* row = sheetRow(e.icon, e.label, e.index == selected, this);
        row->setObjectName(QStringLiteral("moreSheet_") + plainName(e.label));
        // Section numbers are shifted by 100 to stay clear of 0 (closed) and 1 (logout): index 4
        // ends the dialog with 104.
        const int result = sectionResult(e.index);
        connect(row, &QPushButton::clicked, this, [this, result]() { done(result); });
        layout->addWidget(row);
    }
    auto* divider = new QFrame(this);
    Theme::setClass(divider, QStringLiteral("divider"));
    layout->addWidget(divider);
    auto* logout = sheetRow(QStringLiteral("logout"), QStringLiteral("Cerrar sesión"), false, this);
    logout->setObjectName(QStringLiteral("moreSheetLogout"));
    connect(logout, &QPushButton::clicked, this, [this]() { done(logoutResult); });
    layout->addWidget(logout);
}

void MoreSheet::showEvent(QShowEvent* event)
{
    // The base class comes first because it positions the dialog itself; the geometry set below
    // has to be the last word.
    QDialog::showEvent(event);
    // Along the bottom edge of the window, full width.
    if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) {
        const int h = sizeHint().height();
        // The sheet is a window of its own and needs screen coordinates: in a window 800 high, a
        // sheet of 300 starts 500 below the window's top.
        const QPoint topLeft = w->mapToGlobal(QPoint(0, w->height() - h));
        setGeometry(QRect(topLeft, QSize(w->width(), h)));
    }
}
