#pragma once

#include <string_view>

class QLineEdit;

// A field that edits a synchronised column takes no more characters than
// the column's rule (core/column_rules.h) allows: what can be typed can be
// stored, and every other computer takes it.
void limitToColumn(QLineEdit* edit, std::string_view entity, std::string_view column);
