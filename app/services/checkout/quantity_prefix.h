#pragma once

#include <QString>
#include <utility>

// "3*7750001000011": a quantity typed before a code in the scan field. Gives
// the quantity (1 without a prefix, or with one that is no positive number)
// and the rest of the text.
std::pair<double, QString> splitQuantityPrefix(const QString& text);
