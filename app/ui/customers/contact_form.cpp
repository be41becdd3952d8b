/*
 * The common part of a contact's form: captioned fields, the required name and the closing
 * buttons. A derived form calls addName(), adds its own fields, then calls finish(), and asks
 * nameGiven() before it accepts. That order matters because finish() and nameGiven() use the name
 * field and its note, which are null until addName() has run.
 */
#include "ui/customers/contact_form.h"

#include "ui/theme/theme.h"
#include "ui/widgets/column_limit.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ContactForm::ContactForm(const QString& name, const QString& title, std::string_view table, QString companyId,
                         QWidget* parent)
    : FormDialog(name, title, QStringLiteral("dialogTitle"), parent),
      m_table(table),
      m_companyId(std::move(companyId))
{}

QWidget* ContactForm::field(QWidget* parent, const QString& caption, QWidget* editor, QLabel** note)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-weight: 600; }"));
    label->setBuddy(editor);
    // The box owns the editor from here on and deletes it; line() creates its edits without a
    // parent for this reason.
    editor->setParent(box);
    column->addWidget(label);
    column->addWidget(editor);
    if (note) {
        *note = new QLabel(box);
        (*note)->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: %1; }").arg(Theme::error.name()));
        // Its line is kept even when empty, so that a message never pushes
        // into the field above it.
        (*note)->setFixedHeight(16);
        column->addWidget(*note);
    }
    return box;
}

QLineEdit* ContactForm::line(const QString& name, const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

QLineEdit* ContactForm::line(const QString& name, const QString& text, std::string_view column) const
{
    QLineEdit* edit = line(name, text);
    limitToColumn(edit, m_table, column);
    return edit;
}

void ContactForm::addName(const QString& text)
{
    m_name = line(QStringLiteral("nameEdit"), text, "name");
    column()->addWidget(field(this, QStringLiteral("Nombre / Razón social *"), m_name, &m_nameError));
    m_nameError->setObjectName(QStringLiteral("nameError"));
}

void ContactForm::finish()
{
    addButtons(QStringLiteral("cancelButton"), QStringLiteral("saveButton"));
    // The complaint disappears at the first keystroke; textEdited is not emitted when code sets
    // the text.
    connect(m_name, &QLineEdit::textEdited, m_nameError, &QLabel::clear);
    m_name->setFocus();
}

bool ContactForm::nameGiven()
{
    // A name of blanks only counts as missing.
    if (!m_name->text().trimmed().isEmpty())
        return true;
    m_nameError->setText(QStringLiteral("Ingresa el nombre"));
    m_name->setFocus();
    return false;
}
