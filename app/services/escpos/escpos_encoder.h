#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The code pages of the thermal printers the shop may have: both carry
// the accents, ñ, ¿, ¡ and the euro sign.
enum class EscPosCodePage { Pc858, Wpc1252 };

// The drawer's pin on the printer's drawer port.
enum class DrawerPin { Pin2, Pin5 };

// ESC/POS commands as bytes, built in order. Text is converted to the
// chosen code page; a character the page lacks is written as its plain
// letter (ǎ as a), a few signs as their ASCII look-alikes, anything else as
// "?". Nothing here touches a device.
class EscPosEncoder {
public:
    enum class Align { Left, Centre, Right };

    explicit EscPosEncoder(EscPosCodePage page);

    // ESC @ and the code page (ESC t n).
    EscPosEncoder& initialise();
    EscPosEncoder& fontB(bool on);   // ESC M
    EscPosEncoder& bold(bool on);    // ESC E
    EscPosEncoder& doubleSize(bool on); // GS !
    EscPosEncoder& align(Align a);   // ESC a
    // The text converted, then a line feed.
    EscPosEncoder& line(const QString& text);
    EscPosEncoder& feed(int lines);  // ESC d
    // A QR code through the printer's own command (GS ( k: model 2, module
    // size, error level M, store, print). Data over the command's limit is
    // not written.
    EscPosEncoder& qr(const QByteArray& data, int moduleSize = 6);
    // A black and white raster image (GS v 0), at most maxWidthDots wide.
    EscPosEncoder& raster(const QImage& image, int maxWidthDots);
    EscPosEncoder& cut();            // GS V 66 0: feed to the cutter and cut
    EscPosEncoder& drawerPulse(DrawerPin pin); // ESC p m 25 250

    const QByteArray& bytes() const { return m_bytes; }

    // The text in the code page's bytes.
    static QByteArray encodeText(const QString& text, EscPosCodePage page);
    // The n of ESC t n for the page.
    static char codePageNumber(EscPosCodePage page);

private:
    EscPosCodePage m_page;
    QByteArray m_bytes;
};
