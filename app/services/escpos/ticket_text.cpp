/*
 * Collects a document as a list of blocks and holds the rules that fit text to a column width. The
 * building methods append one block and return the ticket itself, so calls can be chained. The
 * static methods keep no state: the renderer calls them later, once the paper is known.
 */
#include "services/escpos/ticket_text.h"

#include <algorithm>

TicketText& TicketText::logo(const QImage& image)
{
    // A null image adds no block, so a caller without a logo needs no test.
    if (!image.isNull()) {
        Block b;
        b.kind = Block::Kind::Logo;
        b.image = image;
        m_blocks << b;
    }
    return *this;
}

TicketText& TicketText::heading(const QString& text)
{
    Block b;
    b.kind = Block::Kind::Heading;
    b.text = text;
    b.bold = true;
    m_blocks << b;
    return *this;
}

TicketText& TicketText::centred(const QString& text, bool bold)
{
    Block b;
    b.kind = Block::Kind::Centred;
    b.text = text;
    b.bold = bold;
    m_blocks << b;
    return *this;
}

TicketText& TicketText::text(const QString& text, bool bold)
{
    Block b;
    b.kind = Block::Kind::Text;
    b.text = text;
    b.bold = bold;
    m_blocks << b;
    return *this;
}

TicketText& TicketText::pair(const QString& label, const QString& value, bool bold)
{
    Block b;
    b.kind = Block::Kind::Pair;
    b.text = label;
    b.value = value;
    b.bold = bold;
    m_blocks << b;
    return *this;
}

TicketText& TicketText::row(const QString& description, const QString& quantity, const QString& amount, bool bold)
{
    Block b;
    b.kind = Block::Kind::Row;
    // rowLines() reads these cells by position, so their order must not change.
    b.cells = QStringList{description, quantity, amount};
    b.bold = bold;
    m_blocks << b;
    return *this;
}

TicketText& TicketText::divider()
{
    Block b;
    b.kind = Block::Kind::Divider;
    m_blocks << b;
    return *this;
}

TicketText& TicketText::qr(const QByteArray& data)
{
    Block b;
    b.kind = Block::Kind::Qr;
    b.data = data;
    m_blocks << b;
    return *this;
}

TicketText& TicketText::blank()
{
    Block b;
    b.kind = Block::Kind::Blank;
    m_blocks << b;
    return *this;
}

QStringList TicketText::wrap(const QString& text, int width)
{
    QStringList lines;
    // With a width of 0 the loop that breaks long words would never shorten them and never end.
    width = std::max(width, 1);
    // A line break starts a new line, but an empty paragraph leaves none; an empty text gives an
    // empty list.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QString current;
        const QStringList words = paragraph.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            // At width 32 a word of 70 letters gives two full lines and a rest of 6, which the
            // next words may join.
            while (word.size() > width) {
                // The line begun before the long word goes out first, to keep the order.
                if (!current.isEmpty()) {
                    lines << current;
                    current.clear();
                }
                lines << word.left(width);
                word = word.mid(width);
            }
            if (word.isEmpty())
                continue;
            if (current.isEmpty())
                current = word;
            else if (current.size() + 1 + word.size() <= width)
                current += QLatin1Char(' ') + word;
            else {
                lines << current;
                current = word;
            }
        }
        if (!current.isEmpty())
            lines << current;
    }
    return lines;
}

QStringList TicketText::labelValue(const QString& label, const QString& value, int width)
{
    const QString l = label.simplified();
    const QString v = value.simplified();
    // The 1 keeps at least one space between the two: 12 and 10 letters at width 32 leave 10
    // spaces.
    if (l.size() + 1 + v.size() <= width)
        return {l + QString(width - l.size() - v.size(), QLatin1Char(' ')) + v};
    QStringList lines = wrap(l, width);
    for (const QString& part : wrap(v, width))
        lines << QString(width - part.size(), QLatin1Char(' ')) + part;
    return lines;
}

QStringList TicketText::rowLines(const QStringList& cells, int width)
{
    const QString description = cells.value(0).simplified();
    const QString quantity = cells.value(1).simplified();
    const QString amount = cells.value(2).simplified();
    // Integer division rounds down and the description gets the rest: 17, 6 and 9 of 32 columns,
    // or 25, 9 and 14 of 48.
    const int amountWidth = width * 3 / 10;
    const int quantityWidth = width * 2 / 10;
    // Each of the right cells keeps a space before it; one wider than its
    // part takes room from the description.
    const QString q =
        quantity.size() < quantityWidth ? quantity.rightJustified(quantityWidth) : QLatin1Char(' ') + quantity;
    // At width 32, "S/ 1,234.50" has 11 letters and becomes 12; with a quantity part of 6, the
    // description keeps 14.
    const QString a = amount.size() < amountWidth ? amount.rightJustified(amountWidth) : QLatin1Char(' ') + amount;
    const QString tail = q + a;
    // Past this test room cannot be negative, which the padding below relies on.
    if (tail.size() > width)
        return wrap(description, width) + labelValue(quantity, amount, width);
    const int room = width - int(tail.size());
    if (description.size() <= room)
        return {description.leftJustified(room) + tail};
    // The description may use the full width here, and the figures below it stay in their usual
    // columns.
    QStringList lines = wrap(description, width);
    lines << QString(room, QLatin1Char(' ')) + tail;
    return lines;
}
