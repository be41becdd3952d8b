#pragma once

#include <QList>
#include <QString>

// The four sizes of a single-product label. `sample` draws labels of the
// small size on A4 sheets; the others print one label per page.
enum class LabelSize { small, medium, large, sample };

// What each size prints with.
struct LabelSizeInfo {
    QString displayText;
    double widthMm;
    double heightMm;
    double nameFontPt;      // default name font
    double barcodeHeightMm;
    double numberFontPt;
    int startDots;          // dots per module tried first
};

const LabelSizeInfo& labelSizeInfo(LabelSize size);
// All sizes in the order the dialog offers them.
const QList<LabelSize>& allLabelSizes();
