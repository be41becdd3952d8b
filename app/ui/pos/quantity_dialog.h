#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

// "Cantidad": the quantity of one cart line typed in. Accepting with a text
// that is no number, or a negative one, changes nothing; 0 removes the line.
// Children: "posQuantityField", "posQuantityApply", "posQuantityCancel".
class QuantityDialog : public QDialog {
    Q_OBJECT
public:
    QuantityDialog(const QString& productName, double current, QWidget* parent);

    // The quantity typed ("," or "." as the decimal mark), or none.
    std::optional<double> quantity() const;
    static std::optional<double> parse(QString text);

private:
    QLineEdit* m_field;
};
