#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A single-line search field for typing or scanning: a scanner icon at the
// start, the hint inside, a clear button (tooltip "Limpiar") at the end.
// Enter (sent by a scanner after the code) emits submitted(text); every edit
// emits changed(text); the clear button empties the field, emits
// changed("") and puts the focus back into the field.
// Children: "barcodeSearchEdit" (the QLineEdit), "barcodeClearButton".
class BarcodeSearchField : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeSearchField(const QString& hint, bool autofocus = false, QWidget* parent = nullptr);

    QString text() const;
    // Sets the text without emitting changed().
    void setText(const QString& text);
    // Empties the field, emits changed("") and focuses the field.
    void clear();
    // Puts the keyboard focus into the field.
    void focusField();
    QLineEdit* lineEdit() const { return m_edit; }

signals:
    void submitted(const QString& text);
    void changed(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
    QToolButton* m_clear;
    bool m_autofocus;
    bool m_focusedOnce = false;
};
