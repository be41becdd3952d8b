#pragma once

#include <QLabel>

// A word-wrapped label that asks for the height its text needs at its
// current width, also where the layouts around it (a row inside a scrolled
// card) do not ask it for a height for its width.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
};
