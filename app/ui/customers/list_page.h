#pragma once

#include <QListView>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

class EmptyState;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStyledItemDelegate;
class QAbstractItemModel;

// The body shared by the list screens: a search field with its icon, and a
// stack of three pages (a progress indicator, the empty state with its
// button, the list card) named "<prefix>Loading", "<prefix>Empty" and
// "<prefix>List" under "<prefix>Body".
struct ListPage {
    QLineEdit* search = nullptr;
    QStackedWidget* body = nullptr;
    EmptyState* empty = nullptr;
    QPushButton* emptyButton = nullptr;
    QListView* list = nullptr;

    enum Page { Loading = 0, Empty = 1, List = 2 };

    static ListPage build(QWidget* owner, const QString& prefix, const QString& searchName, const QString& hint,
                          const QString& emptyIcon, const QString& emptyTitle, const QString& emptySubtitle,
                          const QString& emptyButtonText, QAbstractItemModel* model, QStyledItemDelegate* delegate);
    void show(Page page) const;
};

// A header button: primary (filled) or outlined, with its icon.
QPushButton* headerButton(const QString& name, const QString& icon, const QString& text, bool primary,
                          QWidget* parent);
