#pragma once

#include "ui/widgets/form_dialog.h"

#include <QString>
#include <initializer_list>

class LabeledField;

// The dialog of one record of a settings list (a branch, a user):
// "<kind>Dialog" with its title ("<kind>DialogTitle"), the kind's fields,
// then "<kind>Cancel" and "<kind>Save" ("Guardar").
class RecordDialog : public FormDialog {
    Q_OBJECT
protected:
    RecordDialog(const QString& kind, const QString& title, QWidget* parent);

    // After the kind's fields: the buttons, and the cursor in first.
    void finish(QWidget* first);
    // Shows the note of every field that does not hold and puts the cursor
    // in the first of them; whether all hold.
    static bool validateAll(std::initializer_list<LabeledField*> fields);

private:
    QString m_kind;
};
