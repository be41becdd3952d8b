#pragma once

#include <QWidget>

class QLabel;

// The gradient panel of the sign-in screens: in full form (wide layout) a
// large shop icon, the title, the tagline and three features; as a banner
// (narrow layout) a small shop icon and the title.
class BrandPanel : public QWidget {
    Q_OBJECT
public:
    enum class Form { Full, Banner };

    BrandPanel(Form form, QWidget* parent = nullptr);

    Form form() const { return m_form; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Form m_form;
};
