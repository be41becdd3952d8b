#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>

// A dialog that the user cannot dismiss with Escape or the window's close
// button: only its own buttons end it.
class BlockingDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!m_closing) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

public:
    void done(int result) override
    {
        m_closing = true;
        QDialog::done(result);
    }

private:
    bool m_closing = false;
};
