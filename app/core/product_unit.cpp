/*
 * Gives the unit label for the sold-by-weight flag and reads a typed unit back into that flag
 * through two fixed word sets.
 */
#include "core/product_unit.h"

#include <QSet>

namespace ProductUnit {

QString text(bool soldByWeight)
{
    return soldByWeight ? QStringLiteral("kg") : QStringLiteral("und");
}

std::optional<bool> soldByWeight(const QString& typed)
{
    QString folded;
    // Decomposition splits an accented letter into a base letter and a mark; keeping just ASCII
    // letters then drops marks, dots, digits and blanks, so "Kg." and "k g" both fold to "kg".
    for (const QChar ch : typed.normalized(QString::NormalizationForm_D)) {
        if (ch.isLetter() && ch.unicode() < 128)
            folded += ch.toLower();
    }
    static const QSet<QString> units{QStringLiteral("und"),    QStringLiteral("un"),    QStringLiteral("u"),
                                     QStringLiteral("unid"),   QStringLiteral("unidad"), QStringLiteral("unidades"),
                                     QStringLiteral("niu"),    QStringLiteral("pza"),   QStringLiteral("pieza"),
                                     QStringLiteral("piezas")};
    static const QSet<QString> kilos{QStringLiteral("kg"),        QStringLiteral("kgs"),       QStringLiteral("kgm"),
                                     QStringLiteral("kilo"),      QStringLiteral("kilos"),     QStringLiteral("kilogramo"),
                                     QStringLiteral("kilogramos")};
    if (units.contains(folded))
        return false;
    if (kilos.contains(folded))
        return true;
    // A text without letters folds to an empty one and also ends here, so a blank cell is not
    // taken for either unit.
    return std::nullopt;
}

} // namespace ProductUnit
