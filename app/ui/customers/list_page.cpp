/*
 * Assembles the search field and the three-page body that the customers and suppliers screens
 * share, and builds their header buttons. build() creates and configures the widgets and returns
 * plain pointers to them; the calling screen places search and body in its layout, connects the
 * signals and then switches pages with show().
 */
#include "ui/customers/list_page.h"

#include "ui/theme/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/spinner.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The search field and the body become children of owner, so the returned struct owns nothing and
// can be copied freely. The model is only attached to the view and stays with whoever created it,
// whereas the delegate is taken over.
ListPage ListPage::build(QWidget* owner, const QString& prefix, const QString& searchName, const QString& hint,
                         const QString& emptyIcon, const QString& emptyTitle, const QString& emptySubtitle,
                         const QString& emptyButtonText, QAbstractItemModel* model, QStyledItemDelegate* delegate)
{
    ListPage page;
    page.search = new QLineEdit(owner);
    page.search->setObjectName(searchName);
    page.search->setPlaceholderText(hint);
    page.search->setClearButtonEnabled(true);
    page.search->addAction(Theme::icon(QStringLiteral("search"), Theme::mutedText, 20), QLineEdit::LeadingPosition);

    page.body = new QStackedWidget(owner);
    page.body->setObjectName(prefix + QStringLiteral("Body"));
    auto* loading = new QWidget(page.body);
    loading->setObjectName(prefix + QStringLiteral("Loading"));
    auto* loadingLine = new QVBoxLayout(loading);
    loadingLine->addWidget(new Spinner(32, Theme::seed, loading), 0, Qt::AlignCenter);

    auto* emptyPage = new QWidget(page.body);
    emptyPage->setObjectName(prefix + QStringLiteral("Empty"));
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    // Without a button text emptyButton stays null, so a caller passing an empty text must not
    // connect to it.
    if (!emptyButtonText.isEmpty()) {
        page.emptyButton = new QPushButton(Theme::icon(QStringLiteral("add"), Qt::white, 18), emptyButtonText);
        page.emptyButton->setObjectName(QStringLiteral("emptyAddButton"));
        Theme::setClass(page.emptyButton, QStringLiteral("primary"));
    }
    page.empty = new EmptyState(emptyIcon, emptyTitle, emptySubtitle, page.emptyButton, emptyPage);
    emptyColumn->addWidget(page.empty);

    page.list = new QListView(page.body);
    page.list->setObjectName(prefix + QStringLiteral("List"));
    page.list->setModel(model);
    // setItemDelegate() does not take ownership; this parent makes the delegate live and die with
    // the list.
    delegate->setParent(page.list);
    page.list->setItemDelegate(delegate);
    // This lets the view measure one row and reuse the size, so the delegate must give every row
    // the same height.
    page.list->setUniformItemSizes(true);
    page.list->setSelectionMode(QAbstractItemView::NoSelection);
    // Mouse moves reach the view even with no button pressed.
    page.list->setMouseTracking(true);
    page.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    page.list->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid %1; border-radius: 16px; }")
                                 .arg(Theme::border.name()));

    // The order of these three calls must match the Page values 0, 1 and 2, because show() passes
    // the value straight on as the stack index.
    page.body->addWidget(loading);
    page.body->addWidget(emptyPage);
    page.body->addWidget(page.list);
    return page;
}

// Needs a ListPage returned by build(), since body is null in a default one.
void ListPage::show(Page page) const
{
    body->setCurrentIndex(page);
}

QPushButton* headerButton(const QString& name, const QString& icon, const QString& text, bool primary, QWidget* parent)
{
    auto* b = new QPushButton(Theme::icon(icon, primary ? QColor(Qt::white) : Theme::seed, 18), text, parent);
    b->setObjectName(name);
    Theme::setClass(b, primary ? QStringLiteral("primary") : QStringLiteral("outlined"));
    return b;
}
