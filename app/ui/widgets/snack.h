#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// Shows a short floating message at the bottom of the window that holds
// anyWidgetInWindow: dark green for 2 seconds, or dark red for 4 seconds when
// error is set. A new message replaces the one still shown in that window.
void showSnack(QWidget* anyWidgetInWindow, const QString& text, bool error = false);

// The floating message itself, an overlay child of the top-level window that
// follows the window's size through an event filter. objectName "snack"; its
// text label is "snackText".
class Snack : public QWidget {
    Q_OBJECT
public:
    static constexpr int normalMs = 2000;
    static constexpr int errorMs = 4000;

    Snack(QWidget* window, const QString& text, bool error);

    QString text() const;
    bool isError() const { return m_error; }
    int durationMs() const { return m_error ? errorMs : normalMs; }

    // The message shown now in the window of the widget, or nullptr.
    static Snack* current(const QWidget* anyWidgetInWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* m_window;
    QLabel* m_label;
    QTimer* m_timer;
    bool m_error;
};
