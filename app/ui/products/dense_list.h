#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

// One dense row of a small dialog list: an icon, a title, a subtitle and a
// trailing text.
struct DenseRow {
    QString icon;
    QColor iconColor;
    QString title;
    QString subtitle;
    QString trailing;
    QColor trailingColor;
    bool trailingBold = true;
};

class DenseRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, TrailingRole, IconRole, IconColorRole, TrailingColorRole };

    explicit DenseRowModel(QList<DenseRow> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const DenseRow& rowAt(int row) const { return m_rows.at(row); }

private:
    QList<DenseRow> m_rows;
};

class DenseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list view showing the rows (it owns its model and delegate).
QListView* makeDenseList(QList<DenseRow> rows, const QString& objectName, QWidget* parent);
