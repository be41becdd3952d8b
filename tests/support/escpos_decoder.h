#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// What a thermal printer would do with a stream of ESC/POS bytes: the text
// lines (bytes read through the code page last chosen with ESC t: 19 is
// PC858, 16 WPC1252), the lines printed in bold, the QR codes stored, the
// raster images, the cuts and the drawer pulses. Unknown commands are
// counted, never skipped silently.
struct EscPosDecoded {
    QStringList lines;
    QStringList boldLines;
    QStringList doubleLines;
    QList<QByteArray> qrData;
    int qrPrinted = 0;
    QList<QSize> rasters;
    int cuts = 0;
    QList<int> drawerPins; // 2 or 5
    QList<int> codePages;
    int unknown = 0;
    // Bytes of text before the end without a line feed.
    QByteArray pendingText;
};

EscPosDecoded decodeEscPos(const QByteArray& bytes);
