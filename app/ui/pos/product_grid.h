#pragma once

#include "data/records/product.h"
#include "state/product_pages.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <functional>

// The products of the POS catalogue, page by page in the order the
// repository gives them (ProductPages). A product without stock in the
// branch is not enabled: its tile cannot be chosen.
class ProductGridModel : public ProductPages {
    Q_OBJECT
public:
    using ProductPages::ProductPages;

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// Paints one product tile: name (two lines), price, the wholesale line when
// it may be seen, and the stock chip.
class ProductTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maxTileWidth = 210;
    static constexpr int tileHeight = 120;
    static constexpr int gap = 10;

    explicit ProductTileDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void setCurrencySymbol(const QString& symbol) { m_symbol = symbol; }
    void setShowWholesale(bool show) { m_showWholesale = show; }
    void setTileWidth(int width) { m_tileWidth = width; }
    int tileWidth() const { return m_tileWidth; }

    // The width of a tile and the number of columns for a grid width.
    static int tileWidthFor(int gridWidth);

    // The texts of a tile, for painting and for tests.
    QString priceText(const Product& p) const;
    QString wholesaleText(const Product& p) const; // empty when not shown
    static QString stockText(const Product& p);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The text kept under key, or text() laid out once in one of the tile's
    // fonts (wrapped at wrapWidth, or on one line when it is below 0) and
    // kept under key.
    QStaticText laidOut(const QString& key, const QFont& font, qreal wrapWidth,
                        const std::function<QString()>& text) const;
    QStaticText oneLine(QChar role, const QFont& font, const QString& text) const;
    QStaticText elided(QChar role, const QFont& font, const QString& text, qreal width) const; // cut with "…"
    void drawName(QPainter* p, const QRectF& rect, const QString& name) const;
    // A rounded rectangle of a tile (its card, its stock chip), drawn once
    // per size and look and copied after: antialiased, it is the dearest
    // shape a tile draws, and a grid draws the same few many times.
    QPixmap shape(QSize size, qreal dpr, const QPen& pen, const QColor& fill, int radius) const;

    QString m_symbol = QStringLiteral("S/");
    bool m_showWholesale = true;
    int m_tileWidth = maxTileWidth;
    // Shaping a text is most of what a tile costs, and a grid draws the same
    // prices and stock texts many times and every tile again on each repaint.
    // A full screen of tiles holds a few hundred texts: what was scrolled
    // past is let go, each name kept laid out costs about 2 KB.
    mutable QCache<QString, QStaticText> m_texts{600};
    mutable QFont m_textsFont; // the font the texts were laid out from
    mutable QHash<QByteArray, QPixmap> m_shapes;
};
