#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;
class QWidget;

// The look of the whole program, from one place: colour and radius tokens
// mapped onto the palette and a small style sheet. Widgets take a semantic
// class through the dynamic property "class" (for example "card",
// "primary", "chip") instead of style sheets of their own.
namespace Theme {

inline const QColor seed{0x4F, 0x46, 0xE5};
inline const QColor page{0xF6, 0xF7, 0xFB};
inline const QColor surface{Qt::white};
inline const QColor border{0xE5, 0xE7, 0xEB};
inline const QColor divider{0xE5, 0xE7, 0xEB};
inline const QColor text{0x1F, 0x29, 0x37};
inline const QColor mutedText{0x6B, 0x72, 0x80};
inline const QColor success{0x1B, 0x5E, 0x20};
inline const QColor error{0xB7, 0x1C, 0x1C};
inline const QColor warning{0xE6, 0x51, 0x00};

constexpr int cardRadius = 16;
constexpr int fieldRadius = 12;
constexpr int buttonRadius = 12;
constexpr int dialogRadius = 20;
constexpr int snackRadius = 12;

// Loads the embedded fonts, sets the palette, the style sheet and the
// default font (Roboto). Call once after the QApplication exists.
void apply(QApplication& app);

QString styleSheet();
QString iconFontFamily();
// A Material icon by its ligature name ("search", "print", "logout").
QIcon icon(const QString& name, const QColor& color = text, int size = 24);
QFont iconFont(int pixelSize);

// Sets the semantic class of a widget and re-polishes it.
void setClass(QWidget* widget, const QString& cls);

} // namespace Theme
