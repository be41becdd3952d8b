#pragma once

#include <QDialog>
#include <QList>
#include <QString>

// The sheet of further sections of the narrow shell: a modal panel along the
// bottom edge of the window with one row per section from the fifth on, the
// selected one highlighted, and below a divider the row "Cerrar sesion".
// It finishes with sectionResult(index) for a chosen section, logoutResult
// for "Cerrar sesion", and 0 when closed without a choice.
// Rows: "moreSheet_<label>", "moreSheetLogout".
class MoreSheet : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        int index;
        QString label;
        QString icon;
    };

    static constexpr int logoutResult = 1;
    static int sectionResult(int index) { return 100 + index; }
    static bool isSection(int result) { return result >= 100; }
    static int sectionOf(int result) { return result - 100; }

    MoreSheet(const QList<Entry>& entries, int selected, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
};
