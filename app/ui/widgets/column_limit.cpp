/*
 * Looks up a column's maximum length and sets it on the field.
 */
#include "ui/widgets/column_limit.h"

#include "core/column_rules.h"

#include <QLineEdit>

void limitToColumn(QLineEdit* edit, std::string_view entity, std::string_view column)
{
    edit->setMaxLength(ColumnRules::maxLength(entity, column));
}
