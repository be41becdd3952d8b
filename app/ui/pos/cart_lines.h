#pragma once

#include "data/records/cart_line.h"

#include <QAbstractListModel>
#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

// The lines of the cart as a list model. Following the cart, it changes only
// what changed: a quantity or price updates its row, a new product inserts
// the first row, a removed line removes its row.
class CartLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void sync(const QList<CartLine>& lines);
    const CartLine& lineAt(int row) const { return m_lines[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CartLine> m_lines;
};

// Paints a cart line (name, unit price " c/u" or " /kg", "Mayoreo" chip, the line's
// own discount, discount button, minus button, quantity, plus button, the
// amount after the discount) and turns clicks on the buttons into
// discountClicked / minusClicked / plusClicked.
class CartLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 58;
    static constexpr int amountWidth = 78;
    static constexpr int buttonSize = 28;

    explicit CartLineDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void setCurrencySymbol(const QString& symbol) { m_symbol = symbol; }
    // The unit price under the name: "S/ 4.50 c/u", "S/ 32.00 /kg".
    static QString unitText(const CartLine& line, const QString& symbol);

    // Where the buttons of a row drawn in rect are.
    static QRect minusRect(const QRect& row);
    static QRect discountRect(const QRect& row);
    static QRect plusRect(const QRect& row);
    static QRect quantityRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void minusClicked(int row);
    void plusClicked(int row);
    // The quantity itself was clicked: it is to be typed in.
    void quantityClicked(int row);
    // The line's discount button was clicked.
    void discountClicked(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;


private:
    QString m_symbol = QStringLiteral("S/");
};
