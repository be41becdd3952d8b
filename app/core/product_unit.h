#pragma once

#include <QString>
#include <optional>

// The unit a product is counted in: a product sold by weight goes by the
// kilogram, every other one by the unit. Lists and reports show it beside
// the quantities; an imported list may give it in a column of its own.
namespace ProductUnit {

// "kg" or "und".
QString text(bool soldByWeight);
// The unit a shop writes in a spreadsheet: "und", "unidad", "u", "NIU",
// "pza", "pieza"… (false) or "kg", "kilo", "kilogramo", "KGM"… (true),
// ignoring case, accents, dots and blanks; none for anything else.
std::optional<bool> soldByWeight(const QString& typed);

} // namespace ProductUnit
