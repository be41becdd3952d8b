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
inline const QColor error{0xC6, 0x28, 0x28};
inline const QColor warning{0xE6, 0x51, 0x00};
inline const QColor subtleText{0x9C, 0xA3, 0xAF};
inline const QColor selection{0xEE, 0xF2, 0xFF};
// The seed's lighter and darker steps: a hovered outline, a pressed or
// focused filled button.
inline const QColor seedLight{0xC7, 0xD2, 0xFE};
inline const QColor seedDark{0x43, 0x38, 0xCA};
// The grey of panels, hovered rows and read-only fields.
inline const QColor panel{0xF3, 0xF4, 0xF6};
// A tile or row of something that cannot be chosen now (out of stock).
inline const QColor unavailableSurface{0xFA, 0xFA, 0xFA};
// The count on a tab or icon (lines in the cart).
inline const QColor badge{0xD3, 0x2F, 0x2F};

// What a chip, a dot or a coloured line says about a thing's state. Every
// screen shows one state with one colour.
inline const QColor statusOk{0x2E, 0x7D, 0x32};
inline const QColor statusPending{0xEF, 0x6C, 0x00};
inline const QColor statusFailed{0xC6, 0x28, 0x28};
inline const QColor statusInfo{0x19, 0x76, 0xD2};
inline const QColor statusNeutral{0x75, 0x75, 0x75};
enum class Status {
    ok,      // done, accepted, in stock
    pending, // waiting, queued, in progress, low
    failed,  // refused, rejected, void, out of stock
    info,    // a mode or a fact (test mode, wholesale)
    neutral, // off, not set up
};
QColor statusColor(Status status);

// Colours that tell kinds apart (payment method, branch, price list); they
// say nothing about a state.
inline const QColor tagBlueGrey{0x54, 0x6E, 0x7A};
inline const QColor tagTeal{0x00, 0x79, 0x6B};
inline const QColor tagPurple{0x5E, 0x35, 0xB1};
inline const QColor tagIndigo{0x39, 0x49, 0xAB};
inline const QColor tagDeepOrange{0xE6, 0x4A, 0x19};

// Pixel sizes of the text roles below, for painted text as well.
namespace FontSize {
constexpr int tiny = 10; // a chip painted inside a row
constexpr int micro = 11;
constexpr int caption = 12;
constexpr int small = 13;
constexpr int body = 14;
constexpr int heading = 16;
constexpr int subtitle = 18;
constexpr int title = 20;
constexpr int amount = 24;
constexpr int display = 26;
constexpr int hero = 34;
} // namespace FontSize

// The roles a label's text plays; each is a class of the style sheet
// ("caption", "error", ...), so a label never carries its own sizes or
// colours.
enum class TextRole {
    body,     // 14, normal
    strong,   // 14, semibold
    muted,    // 14, grey
    small,    // 13, grey
    caption,  // 12, grey
    note,     // 11, grey
    label,    // 13, medium, the field caption above an input
    heading,  // 16, bold
    subtitle, // 18, bold
    title,    // 20, bold
    display,  // 26, bold: a page's name, a big figure
    amount,   // 24, extra bold, in the seed colour: the sum to collect
    error,    // 12, red
    success,  // 12, green
    warning,  // 12, orange
    strongError,  // 14, semibold, red: a problem that stops the action
    figure,       // 18, bold: an amount beside its caption
    figureOk,     // 18, bold, green: change to hand back
    figureFailed, // 18, bold, red: what is still missing
    hero,         // 34, extra bold, green: the change the cashier hands back
};
void setTextRole(QWidget* label, TextRole role);
// A font of the application family at the given pixel size and weight, for
// text painted by delegates and charts.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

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
