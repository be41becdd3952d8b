#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// A text field with its label above and an optional helper line below, as
// the settings forms show them. The line edit carries the given objectName;
// trailing() is a row at the field's end for a button or an indicator.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString& name, const QString& label, const QString& helper = {}, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    QString label() const;
    QString helper() const;
    // An empty helper hides the line.
    void setHelper(const QString& helper);
    // Puts a widget at the end of the field, inside the same row.
    void addTrailing(QWidget* widget);

    // The field's rule: the note for a text that does not hold, empty when
    // it does. The note ("<name>Error", under the field) follows the text
    // as it is typed once the field was left or validate() ran, never
    // before.
    void setCheck(std::function<QString(const QString&)> check);
    // Shows the note from now on; whether the text holds.
    bool validate();
    // The note shown now ("" while none is).
    QString error() const;

    // A stored number as a field shows it: no decimals when whole, else up
    // to two ("18", "18.5", "72.25"), so that saving the field again keeps it.
    static QString numberText(double value);

private:
    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_helper;
    QHBoxLayout* m_row;
    QLabel* m_error = nullptr;
    std::function<QString(const QString&)> m_check;
    bool m_touched = false;

    void _showError();
};
