#pragma once

#include <QFrame>
#include <QStringList>
#include <exception>

class QLabel;
class QPushButton;
class QVBoxLayout;
class Spinner;

// The white card that holds one settings tab (at most 620 wide, 24 of
// padding) and the scrollable page around it. column() is where the tab puts
// its content, top to bottom.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int maxWidth = 620;

    explicit SettingsCard(const QString& name, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

    // A list of records in the card (branches, users): a row with the count
    // and the button that makes a new record, the spinner shown while the
    // list loads, and the widget the rows go into. The names are the parts'
    // objectNames, in that order: count, button, spinner, list.
    struct RecordList {
        QLabel* count = nullptr;
        QPushButton* newButton = nullptr;
        Spinner* spinner = nullptr;
        QWidget* list = nullptr;
        QVBoxLayout* rows = nullptr;

        // While loading, the spinner alone; then the count over an emptied
        // list, for the caller to add its rows to `rows`.
        void show(bool loading, const QString& countText) const;
    };
    RecordList addRecordList(const QString& newIcon, const QString& newText, const QStringList& names);

    // The primary "Guardar cambios" button at the end of the card.
    QPushButton* addSaveButton(const QString& objectName);

    // Makes the card, on a scrollable page at the tab's top left, the whole
    // content of the tab.
    void fillTab(QWidget* tab);
    // The same with more cards below this one.
    void fillTab(QWidget* tab, const QList<QWidget*>& below);

    // The message for a save that failed: "No se pudo guardar: " and the
    // system's own text; the database engine's text is never shown.
    static QString failureText(const std::exception& e);

private:
    QVBoxLayout* m_column;
};
