#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;

// A responsive row of form fields. When its width is at least 460, or it
// holds at most two items (buttons not counted), the items stand side by side
// in their order with their width factors; otherwise they stack at full width
// with 8 between them and buttons go to the right.
class Fila : public QWidget {
    Q_OBJECT
public:
    static constexpr int anchoMinimo = 460;

    struct Item {
        QWidget* widget = nullptr;
        int flex = 1;
        bool boton = false;
    };

    explicit Fila(QList<Item> items, QWidget* parent = nullptr);

    bool apilada() const { return m_apilada; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void acomodar(bool apilada);

    QList<Item> m_items;
    QBoxLayout* m_layout;
    bool m_apilada = false;
};

// A form field: its label above the control. The label is "<name>Label".
QWidget* campo(const QString& etiqueta, QWidget* control, QWidget* parent = nullptr);
// A bold section heading of a form.
QLabel* tituloSeccion(const QString& texto, QWidget* parent = nullptr);
// A thin horizontal divider.
QWidget* divisor(QWidget* parent = nullptr);
