/*
 * Feeds and paints the rows of electronic documents. The model holds the documents and answers
 * each role by asking the screen's static functions for the name, status and colour, so rows and
 * dialogs agree. The delegate reads only those roles and lays out a row from left to right: badge,
 * title with chips, subtitle below, menu mark. The menu mark takes a strip of fixed width that the
 * screen also uses to tell a click on the menu from a click on the row.
 */
#include "ui/invoicing/cpe_list.h"

#include "core/cents.h"
#include "ui/invoicing/electronicos_screen.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

// A reference, not a copy, so that its value does not depend on which file's statics are
// initialised first.
const QColor& kBlue = Theme::statusInfo;

// At most two lines of the text in the width, the second cut with an ellipsis.
QStringList dosLineas(const QString& text, const QFont& font, int width)
{
    // The layout decides where the first line breaks; the second takes all the text from that
    // point and elides it, so whatever would need a third line ends in the ellipsis. Empty text or
    // a width of 0 or less gives no lines.
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == 1)
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        else
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A chip painted at x on the line's centre; returns its width.
int chip(QPainter* p, int x, int centreY, const QString& text, const QColor& color)
{
    QFont f = p->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    const QFontMetrics fm(f);
    // The 16 extra leaves 8 on each side of the text, so a text 50 wide gives a chip of 66. The
    // radius of half the height rounds the ends fully. The pen, brush and font stay changed, so
    // the caller must save and restore the painter.
    const int w = fm.horizontalAdvance(text) + 16;
    const int h = fm.height() + 4;
    const QRect r(x, centreY - h / 2, w, h);
    QColor tint = color;
    tint.setAlphaF(0.12f);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(r, h / 2.0, h / 2.0);
    p->setPen(color);
    p->setFont(f);
    p->drawText(r, Qt::AlignCenter, text);
    return w;
}

} // namespace

CpeListModel::CpeListModel(QString currencySymbol, QObject* parent)
    : QAbstractListModel(parent), m_symbol(std::move(currencySymbol))
{
}

void CpeListModel::setDocumentos(QList<CpeInfo> documentos)
{
    // The reset makes the view drop its old indexes and ask again; the swap must stay between the
    // two calls.
    beginResetModel();
    m_documentos = std::move(documentos);
    endResetModel();
}

int CpeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_documentos.size());
}

QString CpeListModel::subtitulo(const CpeInfo& cpe, const QString& currencySymbol)
{
    // A part that does not apply leaves no separator behind: a document with total 0, not accepted
    // and with a message, shows the message alone. A total that Cents cannot represent is left out
    // too.
    QStringList parts;
    if (cpe.total > 0) {
        if (const std::optional<Cents> total = Cents::tryFromDouble(cpe.total))
            parts << total->format(currencySymbol);
    }
    if (cpe.mensaje && !cpe.mensaje->isEmpty() && !cpe.aceptado)
        parts << *cpe.mensaje;
    return parts.join(QStringLiteral("  ·  "));
}

QVariant CpeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_documentos.size())
        return {};
    const CpeInfo& c = m_documentos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TituloRole:
        return ElectronicosScreen::_tipoNombre(c);
    case EstadoRole:
        return ElectronicosScreen::_estado(c);
    case ColorRole:
        return ElectronicosScreen::_color(c);
    case SubtituloRole:
        return subtitulo(c, m_symbol);
    case DemoRole:
        return c.demo;
    case Qt::ToolTipRole:
        return ElectronicosScreen::_tipoNombre(c) + QStringLiteral(" — ") + ElectronicosScreen::_estado(c);
    default:
        return {};
    }
}

QSize CpeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // As wide as the view gives; the text is cut to fit.
    return QSize(1, 76);
}

void CpeRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, QColor(0xF9, 0xFA, 0xFB));
    // The thin divider under every row but the last.
    if (index.row() < index.model()->rowCount() - 1) {
        p->setPen(Theme::divider);
        p->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());
    }

    const QColor color = index.data(CpeListModel::ColorRole).value<QColor>();
    const QRect badge(r.left() + 16, r.top() + (r.height() - 40) / 2, 40, 40);
    QColor tint = color;
    tint.setAlphaF(0.12f);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(badge);
    p->setPen(color);
    p->setFont(Theme::iconFont(22));
    p->drawText(badge, Qt::AlignCenter, QStringLiteral("verified"));

    const int textLeft = badge.right() + 14;
    const int textRight = r.right() - menuWidth;
    QFont title = option.font;
    title.setPixelSize(14);
    title.setBold(true);
    const QFontMetrics tfm(title);
    const int titleY = r.top() + 12;
    const int titleCentre = titleY + tfm.height() / 2;
    const QString name = index.data(CpeListModel::TituloRole).toString();
    // The title gets at most half the text space, but never less than 60 as its limit, so the
    // chips keep some room. In a row 400 wide starting at 0, the text runs from 69 to 351, half is
    // 141, and a name measuring 200 is cut to 141; the chips then start at 69 + 141 + 8 = 218.
    const int nameWidth = std::min(tfm.horizontalAdvance(name) + 4, std::max(60, (textRight - textLeft) / 2));
    p->setFont(title);
    p->setPen(Theme::text);
    p->drawText(QRect(textLeft, titleY, nameWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tfm.elidedText(name, Qt::ElideRight, nameWidth));
    int x = textLeft + nameWidth + 8;
    p->save();
    // Chips are not elided, so the clip keeps a long status from running into the menu mark. The
    // inner save and restore lift the clip again before the subtitle is drawn.
    p->setClipRect(QRect(x, r.top(), std::max(0, textRight - x), r.height()));
    x += chip(p, x, titleCentre, index.data(CpeListModel::EstadoRole).toString(), color) + 6;
    if (index.data(CpeListModel::DemoRole).toBool())
        chip(p, x, titleCentre, QStringLiteral("Prueba"), kBlue);
    p->restore();

    QFont sub = option.font;
    sub.setPixelSize(12);
    const QFontMetrics sfm(sub);
    p->setFont(sub);
    p->setPen(Theme::mutedText);
    const QStringList lines = dosLineas(index.data(CpeListModel::SubtituloRole).toString(), sub, textRight - textLeft);
    // The subtitle starts below the measured title, so it moves down with a taller font.
    int y = titleY + tfm.height() + 6;
    for (const QString& line : lines) {
        p->drawText(QRect(textLeft, y, textRight - textLeft, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += sfm.lineSpacing();
    }

    p->setPen(Theme::mutedText);
    p->setFont(Theme::iconFont(22));
    p->drawText(QRect(r.right() - menuWidth, r.top(), menuWidth - 8, r.height()), Qt::AlignCenter,
                QStringLiteral("more_vert"));
    p->restore();
}
