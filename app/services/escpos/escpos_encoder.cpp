/*
 * Builds an ESC/POS byte stream: the command methods append to m_bytes and return the encoder, so
 * calls chain and the printer sees them in call order. initialise() belongs first, because it
 * resets the printer and selects the code page that line() converts to. Modes such as bold, align
 * or doubleSize stay in force until a later call changes them. Text goes through encodeText(),
 * while QR data and image dots are written as raw bytes.
 */
#include "services/escpos/escpos_encoder.h"

#include <algorithm>
#include <array>

namespace {

// Unicode of the bytes 0x80 to 0xFF (0: no character).
constexpr std::array<char16_t, 128> pc858 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// From 0xA0 up the byte equals the code point. The zero entries are never matched, as encodeText()
// drops NUL with the other control characters before any lookup.
constexpr std::array<char16_t, 128> wpc1252 = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

const std::array<char16_t, 128>& tableOf(EscPosCodePage page)
{
    return page == EscPosCodePage::Pc858 ? pc858 : wpc1252;
}

// Printable ASCII maps to itself. Anything else is searched in the table and its index moved up by
// 0x80: é (U+00E9) is at index 2 of pc858, so it gives 0x82. The result is -1 when the page lacks
// the character.
int byteOf(char16_t c, const std::array<char16_t, 128>& table)
{
    if (c >= 0x20 && c < 0x7F)
        return c;
    for (int i = 0; i < 128; ++i)
        if (table[static_cast<size_t>(i)] == c)
            return 0x80 + i;
    return -1;
}

// Signs with a look-alike in ASCII.
const char* lookAlike(char16_t c)
{
    // Asked only after the page's own table has failed, so a curly quote keeps its own byte on
    // Wpc1252 and becomes a plain quote on Pc858.
    switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x2022: return "*";
    case 0x00A0: case 0x2007: case 0x2009: case 0x202F: return " ";
    case 0x20AC: return "EUR";
    default: return nullptr;
    }
}

} // namespace

EscPosEncoder::EscPosEncoder(EscPosCodePage page) : m_page(page) {}

char EscPosEncoder::codePageNumber(EscPosCodePage page)
{
    // Must name the same page that tableOf() converts with; otherwise the accents print as other
    // characters.
    return page == EscPosCodePage::Pc858 ? char(19) : char(16);
}

QByteArray EscPosEncoder::encodeText(const QString& text, EscPosCodePage page)
{
    const auto& table = tableOf(page);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // Both halves of a surrogate pair are consumed together, so one emoji prints one "?" and
        // not two.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            out += '?';
            continue;
        }
        const char16_t c = ch.unicode();
        // Has to come before the control character test, which would drop the tab and join the
        // words around it.
        if (c == u'\t') {
            out += ' ';
            continue;
        }
        // Line breaks inside the text go too, so line() sends exactly one line feed, its own.
        if (c < 0x20 || c == 0x7F)
            continue; // control characters never reach the printer
        if (const int b = byteOf(c, table); b >= 0) {
            out += static_cast<char>(b);
            continue;
        }
        if (const char* alike = lookAlike(c)) {
            out += alike;
            continue;
        }
        // The plain letter: the first character of the decomposition.
        const QString decomposed = QString(ch).normalized(QString::NormalizationForm_KD);
        // On Pc858, which has no Š, the decomposition starts with S and that is printed; Wpc1252
        // has Š and never gets here. An unchanged first character is skipped, since the table has
        // already missed it.
        if (!decomposed.isEmpty() && decomposed.at(0) != ch) {
            const int b = byteOf(decomposed.at(0).unicode(), table);
            if (b >= 0) {
                out += static_cast<char>(b);
                continue;
            }
        }
        out += '?';
    }
    return out;
}

EscPosEncoder& EscPosEncoder::initialise()
{
    // The reset also puts the printer back on its default code page, so the selection must follow
    // it.
    m_bytes += QByteArray("\x1B\x40", 2);
    m_bytes += QByteArray("\x1B\x74", 2);
    m_bytes += codePageNumber(m_page);
    return *this;
}

EscPosEncoder& EscPosEncoder::fontB(bool on)
{
    m_bytes += QByteArray("\x1B\x4D", 2);
    m_bytes += char(on ? 1 : 0);
    return *this;
}

EscPosEncoder& EscPosEncoder::bold(bool on)
{
    m_bytes += QByteArray("\x1B\x45", 2);
    m_bytes += char(on ? 1 : 0);
    return *this;
}

EscPosEncoder& EscPosEncoder::doubleSize(bool on)
{
    m_bytes += QByteArray("\x1D\x21", 2);
    // The high half of the byte sets the width and the low half the height, so 0x11 doubles both
    // and a line holds half as many characters.
    m_bytes += char(on ? 0x11 : 0x00);
    return *this;
}

EscPosEncoder& EscPosEncoder::align(Align a)
{
    m_bytes += QByteArray("\x1B\x61", 2);
    m_bytes += char(a == Align::Left ? 0 : (a == Align::Centre ? 1 : 2));
    return *this;
}

EscPosEncoder& EscPosEncoder::line(const QString& text)
{
    m_bytes += encodeText(text, m_page);
    m_bytes += '\n';
    return *this;
}

EscPosEncoder& EscPosEncoder::feed(int lines)
{
    m_bytes += QByteArray("\x1B\x64", 2);
    // The count is a single byte: 300 feeds 255 lines and a negative number none.
    m_bytes += char(std::clamp(lines, 0, 255));
    return *this;
}

EscPosEncoder& EscPosEncoder::qr(const QByteArray& data, int moduleSize)
{
    // The store command counts its data and three bytes of its own in
    // sixteen bits; printers keep at most about 7 KB.
    if (data.isEmpty() || data.size() > 7000)
        return *this;
    // Writes the body's length as a low byte and a fixed zero high byte, which suits only bodies
    // under 256 bytes. The store command below therefore writes its own length.
    auto command = [this](std::initializer_list<char> body) {
        m_bytes += QByteArray("\x1D\x28\x6B", 3);
        m_bytes += char(body.size());
        m_bytes += char(0);
        for (char c : body)
            m_bytes += c;
    };
    // Model, module size and error level must be set before the data is stored, and the last
    // command prints what is stored.
    command({'\x31', '\x41', '\x32', '\x00'});                                  // model 2
    command({'\x31', '\x43', char(std::clamp(moduleSize, 1, 16))});              // module size
    command({'\x31', '\x45', '\x31'});                                          // error level M
    // The three extra bytes are 31 50 30, sent ahead of the data. For 300 bytes of data the length
    // is 303 (0x012F), sent low byte first as 2F 01.
    const int stored = static_cast<int>(data.size()) + 3;
    m_bytes += QByteArray("\x1D\x28\x6B", 3);
    m_bytes += char(stored & 0xFF);
    m_bytes += char((stored >> 8) & 0xFF);
    m_bytes += QByteArray("\x31\x50\x30", 3);
    m_bytes += data;
    command({'\x31', '\x51', '\x30'}); // print
    return *this;
}

EscPosEncoder& EscPosEncoder::raster(const QImage& source, int maxWidthDots)
{
    if (source.isNull() || maxWidthDots < 8)
        return *this;
    QImage image = source;
    if (image.width() > maxWidthDots)
        image = image.scaledToWidth(maxWidthDots, Qt::SmoothTransformation);
    // Runs after the width limit and can only shrink the image further, so the width still fits.
    // Both steps keep the proportions, and a small image is never enlarged.
    if (image.height() > 1200)
        image = image.scaledToHeight(1200, Qt::SmoothTransformation);
    // Transparent pixels are paper: the image is laid on white first.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb p = argb.pixel(x, y);
                const int a = qAlpha(p);
                // Blends the colour with white by its alpha. Black at alpha 128 becomes 127 and
                // still prints as a dot below; at alpha 127 it becomes 128 and stays paper.
                auto mix = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
                flat.setPixel(x, y, qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p))));
            }
    }
    // Rounded up to whole bytes: 385 dots take 49 bytes.
    const int widthBytes = (flat.width() + 7) / 8;
    const int height = flat.height();
    // The length is given because the command ends in a zero byte, which would otherwise be taken
    // as the end of the string. Width in bytes and height in dots follow, low byte first.
    m_bytes += QByteArray("\x1D\x76\x30\x00", 4);
    m_bytes += char(widthBytes & 0xFF);
    m_bytes += char((widthBytes >> 8) & 0xFF);
    m_bytes += char(height & 0xFF);
    m_bytes += char((height >> 8) & 0xFF);
    for (int y = 0; y < height; ++y) {
        for (int xb = 0; xb < widthBytes; ++xb) {
            unsigned char b = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = xb * 8 + bit;
                // The width test keeps the padding bits of the last byte white and avoids reading
                // past the image. The leftmost dot is the highest bit: x = 0 sets 0x80 and x = 7
                // sets 0x01.
                if (x < flat.width() && qGray(flat.pixel(x, y)) < 128)
                    b |= static_cast<unsigned char>(0x80 >> bit);
            }
            m_bytes += static_cast<char>(b);
        }
    }
    return *this;
}

EscPosEncoder& EscPosEncoder::cut()
{
    // The explicit length keeps the closing zero byte, without which the printer would take the
    // next byte as the feed distance.
    m_bytes += QByteArray("\x1D\x56\x42\x00", 4);
    return *this;
}

EscPosEncoder& EscPosEncoder::drawerPulse(DrawerPin pin)
{
    m_bytes += QByteArray("\x1B\x70", 2);
    m_bytes += char(pin == DrawerPin::Pin2 ? 0 : 1);
    // The on and off times count in steps of 2 ms: 50 ms on, then 500 ms off.
    m_bytes += char(25);
    m_bytes += char(static_cast<unsigned char>(250));
    return *this;
}
