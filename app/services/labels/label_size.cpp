/*
 * Keeps the fixed print measurements of each label size in function-local statics, so the
 * references handed out stay valid for the rest of the program.
 */
#include "services/labels/label_size.h"

const LabelSizeInfo& labelSizeInfo(LabelSize size)
{
    static const LabelSizeInfo small{QStringLiteral("Pequeña (40 x 25 mm)"), 40, 25, 9, 9, 6.5, 2};
    static const LabelSizeInfo medium{QStringLiteral("Mediana (60 x 40 mm)"), 60, 40, 16, 15, 8, 3};
    static const LabelSizeInfo large{QStringLiteral("Grande (80 x 50 mm)"), 80, 50, 14, 22, 10, 3};
    static const LabelSizeInfo sample{QStringLiteral("Muestra (hoja A4, varias etiquetas)"), 40, 25, 9, 9,
                                      6.5, 2};
    switch (size) {
    case LabelSize::small:
        return small;
    case LabelSize::medium:
        return medium;
    case LabelSize::large:
        return large;
    case LabelSize::sample:
        // Leaves the switch so that the last return also serves a value outside the enumeration;
        // each path returns a real object.
        break;
    }
    return sample;
}

const QList<LabelSize>& allLabelSizes()
{
    static const QList<LabelSize> sizes{LabelSize::small, LabelSize::medium, LabelSize::large,
                                        LabelSize::sample};
    return sizes;
}
