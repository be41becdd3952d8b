#pragma once

#include "ui/widgets/form_dialog.h"

#include <QString>
#include <string_view>

class QLabel;
class QLineEdit;
class QWidget;

// The form of one of the company's contacts (a customer, a supplier): its
// title, the required "Nombre / Razón social *" ("nameEdit", with its note
// "nameError"), the kind's own fields, then "cancelButton" and
// "saveButton". The kind says in accepts() what else must hold.
class ContactForm : public FormDialog {
    Q_OBJECT
public:
    // A caption above the editor, and a hidden red note under it; the editor
    // moves into the returned box.
    static QWidget* field(QWidget* parent, const QString& caption, QWidget* editor, QLabel** note = nullptr);
    // A line edit with its objectName and text.
    static QLineEdit* line(const QString& name, const QString& text);

protected:
    // table: the records' table, whose columns bound the fields.
    ContactForm(const QString& name, const QString& title, std::string_view table, QString companyId, QWidget* parent);

    // A line edit that takes no more than the table's column allows.
    QLineEdit* line(const QString& name, const QString& text, std::string_view column) const;
    // The name field, into column().
    void addName(const QString& text);
    // After the kind's fields: the buttons, and the cursor in the name.
    void finish();
    // Whether a name was typed; if not, says so under the field and puts the
    // cursor there.
    bool nameGiven();

    std::string_view m_table;
    QString m_companyId;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
};
