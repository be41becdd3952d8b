#pragma once

#include <QFrame>
#include <exception>

class QScrollArea;
class QVBoxLayout;

// The white card that holds one settings tab (at most 620 wide, 24 of
// padding) and the scrollable page around it. column() is where the tab puts
// its content, top to bottom.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int maxWidth = 620;

    explicit SettingsCard(const QString& name, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

    // A scrollable page holding the card at the top left, for a tab.
    static QScrollArea* page(SettingsCard* card, QWidget* parent);

    // The message for a save that failed: "No se pudo guardar: " and the
    // system's own text; the database engine's text is never shown.
    static QString failureText(const std::exception& e);

private:
    QVBoxLayout* m_column;
};
