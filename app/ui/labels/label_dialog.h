#pragma once

#include "services/labels/label_size.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

// "Imprimir codigo": one product's label in four sizes and a number of
// copies. Printing keeps the dialog open. Controls: "sizeCombo",
// "showNameCheck", "nameFontSlider", "nameFontValue", "showNumberCheck",
// "rotateCheck", "copiesLabel", "copiesEdit", "closeButton", "printButton".
class LabelDialog : public QDialog {
    Q_OBJECT
public:
    LabelDialog(QString name, QString code, QWidget* parent = nullptr);

    LabelSize size() const;
    double nameFontPt() const;
    bool printing() const { return m_printing; }

signals:
    // After each print attempt (tests wait on it).
    void printFinished(bool printed);

private:
    void _sizeChanged();
    QCoro::Task<void> _print();

    QString m_name;
    QString m_code;
    bool m_printing = false;
    QComboBox* m_size;
    QCheckBox* m_showName;
    QWidget* m_fontRow;
    QSlider* m_font;
    QLabel* m_fontValue;
    QCheckBox* m_showNumber;
    QCheckBox* m_rotate;
    QLabel* m_copiesLabel;
    QLineEdit* m_copies;
    QPushButton* m_printButton;
};

// Opens the dialog for the product's name and code; resolves when it closes.
QCoro::Task<void> showPrintLabelDialog(QWidget* context, QString name, QString code);
