#pragma once

#include <QString>
#include <optional>

// Reads a number typed by a user: blanks around it ignored, "," or "." as
// the decimal mark. None for text that is not a finite number.
std::optional<double> parseDecimalText(const QString& text);
