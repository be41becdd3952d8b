/*
 * Gives the program its look. apply() registers the resources and fonts, then sets the style,
 * default font, palette and the application-wide style sheet that styleSheet() puts together.
 * After that a widget gets its look through its "class" property: setClass() writes it, and
 * setTextRole() does the same with a name picked from a TextRole. icon() turns a name into a
 * picture by drawing it with the icon font, and keeps the result in a cache owned by the
 * application object. The icon font's family is loaded once, by apply() or by whoever asks first,
 * and shared from then on.
 */
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

// The theme's images live in the ui library, which is linked statically:
// their resource is registered by hand (outside any namespace, as Qt needs).
static void initThemeResources()
{
    // The style sheet names images by ":/theme/" paths, so this has to run before a widget is
    // drawn with it; apply() calls it first.
    Q_INIT_RESOURCE(theme);
}

namespace Theme {
namespace {

// Registers one font file from the resources with Qt and returns the first family name it
// provides. The caller needs that name, since a QFont is chosen by family and not by file.
QString loadFont(const QString& file)
{
    // A file that can't be loaded gives the id -1, for which Qt returns no families, so a failure
    // reaches the caller as an empty string and not as an error.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString hex(const QColor& c)
{
    // HexRgb writes "#rrggbb" and drops the alpha channel, so a translucent colour would come out
    // opaque in the style sheet.
    return c.name(QColor::HexRgb);
}

// The style sheet with its colour tokens ("@seed", "@text", ...) filled in.
QString withTokens(QString css)
{
    // Longer names first, so "@seedDark" is not taken for "@seed".
    static const QList<std::pair<QString, QColor>> tokens{
        {QStringLiteral("@seedLight"), seedLight}, {QStringLiteral("@seedDark"), seedDark},
        {QStringLiteral("@selection"), selection}, {QStringLiteral("@divider"), divider},
        {QStringLiteral("@subtle"), subtleText},   {QStringLiteral("@border"), border},
        {QStringLiteral("@failed"), statusFailed}, {QStringLiteral("@muted"), mutedText},
        {QStringLiteral("@panel"), panel},         {QStringLiteral("@page"), page},
        {QStringLiteral("@seed"), seed},           {QStringLiteral("@text"), text},
        {QStringLiteral("@ok"), statusOk},         {QStringLiteral("@badge"), badge},
    };
    // Each pass replaces one token through the whole text. The values put in start with "#" and
    // hold no "@", so a later pass can't change what an earlier one wrote. A new token whose name
    // begins with an existing one must stand before it in the list.
    for (const auto& [name, colour] : tokens)
        css.replace(name, hex(colour));
    return css;
}

} // namespace

QString iconFontFamily()
{
    // The static makes the first call load the file and later calls reuse the name. A failed load
    // is kept as well: the family then stays empty for the rest of the run, with no second try.
    static const QString family = loadFont(QStringLiteral("MaterialIcons-Regular.ttf"));
    return family;
}

// The size is in pixels, not points, so a glyph fits the square of the same size that icon() draws
// it in, whatever the screen's DPI setting.
QFont iconFont(int pixelSize)
{
    QFont font(iconFontFamily());
    font.setPixelSize(pixelSize);
    return font;
}

namespace {

// The icons drawn so far, per name, colour and size: a screen asks for the
// same icons each time it is built. Held by the application object, so the
// pixmaps go before it does; only the UI thread draws icons.
class IconCache : public QObject {
public:
    using QObject::QObject;
    static IconCache* instance()
    {
        // The QPointer turns null by itself when the application object deletes the cache, so no
        // dangling pointer is left behind. Without an application object nothing is created and
        // the caller gets null, which icon() must check for.
        static QPointer<IconCache> cache;
        if (!cache && qApp)
            cache = new IconCache(qApp);
        return cache;
    }
    // Filled and emptied by icon() alone, under the key it builds from name, colour and size.
    QHash<QString, QIcon> icons;
};

} // namespace

// Draws the icon's name as text: the icon font has ligatures that turn a whole name into a single
// glyph. The result is a transparent QIcon with one pixmap for normal and one for double-density
// screens.
QIcon icon(const QString& name, const QColor& color, int size)
{
    IconCache* cache = IconCache::instance();
    // The colour goes in as its 64-bit value in hexadecimal, alpha included, so shades that differ
    // only in opacity get separate entries. For example, "home" in opaque white at size 24 has the
    // key "home|ffffffffffffffff|24".
    const QString key = name + QLatin1Char('|') + QString::number(color.rgba64(), 16) + QLatin1Char('|') +
                        QString::number(size);
    if (cache) {
        if (const auto it = cache->icons.constFind(key); it != cache->icons.constEnd())
            return *it;
        // Keeps the cache bounded: at 512 entries it is emptied and the new icon becomes the first
        // of the next round, so it never holds more than 512. Icons handed out earlier stay valid,
        // because QIcon shares its data by reference count and each copy keeps its own hold on it.
        if (cache->icons.size() >= 512)
            cache->icons.clear();
    }
    QIcon result;
    // For size 24 this makes pixmaps of 24 x 24 and 48 x 48 pixels. The second has a device pixel
    // ratio of 2, so the painter still works in 24 x 24 units and the same font size and rectangle
    // serve both.
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's content is undefined, so it has to be cleared before only the glyph is
        // drawn on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(iconFont(size));
        painter.setPen(color);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
        // Ends the painting before the pixmap is handed to the icon; the painter's destructor
        // would do it only at the end of the loop body, after addPixmap().
        painter.end();
        result.addPixmap(pixmap);
    }
    if (cache)
        cache->icons.insert(key, result);
    return result;
}

QColor statusColor(Status status)
{
    // There is no default case, so a compiler can warn about a Status that has none. A value
    // matching no case gets the ordinary text colour below.
    switch (status) {
    case Status::ok: return statusOk;
    case Status::pending: return statusPending;
    case Status::failed: return statusFailed;
    case Status::info: return statusInfo;
    case Status::neutral: return statusNeutral;
    }
    return text;
}

namespace {

// The names returned here must match the class selectors in styleSheet() letter for letter. A
// misspelt one raises no error; the label just keeps the default look. A new role therefore needs
// both a case here and a rule there.
QString roleClass(TextRole role)
{
    switch (role) {
    case TextRole::body: return QStringLiteral("body");
    case TextRole::strong: return QStringLiteral("strong");
    case TextRole::muted: return QStringLiteral("muted");
    case TextRole::small: return QStringLiteral("small");
    case TextRole::caption: return QStringLiteral("caption");
    case TextRole::note: return QStringLiteral("note");
    case TextRole::label: return QStringLiteral("label");
    case TextRole::heading: return QStringLiteral("heading");
    case TextRole::subtitle: return QStringLiteral("subtitle");
    case TextRole::title: return QStringLiteral("title");
    case TextRole::display: return QStringLiteral("display");
    case TextRole::amount: return QStringLiteral("amount");
    case TextRole::error: return QStringLiteral("error");
    case TextRole::success: return QStringLiteral("success");
    case TextRole::warning: return QStringLiteral("warning");
    case TextRole::strongError: return QStringLiteral("strongError");
    case TextRole::figure: return QStringLiteral("figure");
    case TextRole::figureOk: return QStringLiteral("figureOk");
    case TextRole::figureFailed: return QStringLiteral("figureFailed");
    case TextRole::hero: return QStringLiteral("hero");
    }
    return QStringLiteral("body");
}

} // namespace

// The rules for these names are written for QLabel, so another kind of widget would get the
// property but not the look.
void setTextRole(QWidget* label, TextRole role)
{
    setClass(label, roleClass(role));
}

// Starts from a copy of the application's font, so the family set in apply() carries over and only
// size and weight differ. Called before apply(), it would give the system's family.
QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

void setClass(QWidget* widget, const QString& cls)
{
    // Replaces the previous class, as a widget has one value for this property. Qt doesn't look at
    // style sheet selectors again when a property changes, so the unpolish and polish that follow
    // are what make the new rules take effect. The same holds for the "edge" and "fit" properties
    // that the sheet also selects on.
    widget->setProperty("class", cls);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Joins two halves: the first filled in by numbered places, the second by colour names through
// withTokens(). Focused fields trade padding for border so that their text doesn't move: 1px
// border and 8px padding make 9px, as do 2px and 7px. Spin boxes keep the same balance on the
// right, 1 + 34 against 2 + 33. Changing one of these numbers means changing its partner.
QString styleSheet()
{
    const QString seedHex = hex(seed);
    // Each arg() fills the lowest number still open, so the order of the calls decides what goes
    // where: %1 page, %2 border, %3 to %6 card radius, field radius, seed colour and button
    // radius, then %7 to %12 error, divider, muted, success, warning and text. A place added in
    // the middle shifts all that follow. The arg() calls bind to this first literal only; the
    // second half must use "@" names.
    return QStringLiteral(R"(
QWidget#page, QWidget[class="page"] { background: %1; }
QFrame[class="card"] { background: white; border: 1px solid %2; border-radius: %3px; }
QFrame[class="panel"] { background: #F3F4F6; border: none; border-radius: 12px; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
  background: white; border: 1px solid %2; border-radius: %4px; padding: 8px 12px; min-height: 22px;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateEdit:focus { border: 2px solid %5; padding: 7px 11px; }
QLineEdit:read-only, QPlainTextEdit:read-only, QTextEdit:read-only, QLineEdit:disabled, QComboBox:disabled,
QSpinBox:disabled, QDoubleSpinBox:disabled, QDateEdit:disabled { background: #F3F4F6; color: #4B5563; }
QLineEdit:read-only:focus, QPlainTextEdit:read-only:focus, QTextEdit:read-only:focus {
  border: 1px solid %2; padding: 8px 12px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }
QScrollBar::handle:vertical { background: #C4C9D4; border-radius: 4px; min-height: 32px; margin: 1px; }
QScrollBar::handle:horizontal { background: #C4C9D4; border-radius: 4px; min-width: 32px; margin: 1px; }
QScrollBar::handle:hover { background: #9CA3AF; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QSpinBox, QDoubleSpinBox { padding-right: 34px; }
QSpinBox:focus, QDoubleSpinBox:focus { padding-right: 33px; }
QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button {
  subcontrol-origin: border; width: 26px; border: none; border-left: 1px solid %2; background: transparent; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: %4px; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-position: bottom right;
  border-bottom-right-radius: %4px; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::down-button:hover { background: #EEF2FF; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/theme/spin_up.png); width: 10px; height: 6px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/theme/combo_arrow.png); width: 10px; height: 6px; }
QComboBox { combobox-popup: 0; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px; border: none;
  background: transparent; }
QComboBox::down-arrow { image: url(:/theme/combo_arrow.png); width: 10px; height: 6px; }
QComboBox QAbstractItemView { background: white; border: 1px solid %2; outline: 0; padding: 4px;
  selection-background-color: #EEF2FF; selection-color: #1F2937; }
QComboBox QAbstractItemView::item { min-height: 36px; padding: 0 8px; border-radius: 8px; }
QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover { background: #EEF2FF; color: #1F2937; }
QPushButton { border-radius: %6px; padding: 9px 18px; border: 1px solid %2; background: white; color: %5; font-weight: 500; }
QPushButton:hover { background: #EEF2FF; }
QPushButton:disabled { color: #9CA3AF; background: #F3F4F6; }
QPushButton[class="primary"] { background: %5; color: white; border: none; }
QPushButton[class="primary"]:hover { background: #4338CA; }
QPushButton[class="primary"]:disabled { background: #C7D2FE; color: white; }
QPushButton[class="text"] { border: none; background: transparent; }
QPushButton[class="danger"] { background: %7; color: white; border: none; }
QPushButton[class="primary"], QPushButton[class="danger"] { outline: none; }
QPushButton[class="primary"]:focus { background: #4338CA; }
QDialog { background: white; }
QToolButton[class="tab"] { background: transparent; border: none; border-bottom: 2px solid transparent;
  padding: 8px 12px; color: %9; font-weight: 500; }
QToolButton[class="tab"]:checked { color: %5; border-bottom: 2px solid %5; }
QToolButton[class="tab"]:hover:!checked { color: %12; }
QFrame[class="divider"] { background: %8; max-height: 1px; min-height: 1px; border: none; }
QLabel[class="muted"] { color: %9; }
QLabel[class="title"] { font-size: 20px; font-weight: 700; }
QLabel[class="body"] { font-size: 14px; }
QLabel[class="strong"] { font-size: 14px; font-weight: 600; }
QLabel[class="small"] { font-size: 13px; color: %9; }
QLabel[class="caption"] { font-size: 12px; color: %9; }
QLabel[class="note"] { font-size: 11px; color: %9; }
QLabel[class="label"] { font-size: 13px; font-weight: 500; }
QLabel[class="heading"] { font-size: 16px; font-weight: 700; }
QLabel[class="subtitle"] { font-size: 18px; font-weight: 700; }
QLabel[class="display"] { font-size: 26px; font-weight: 700; }
QLabel[class="amount"] { font-size: 24px; font-weight: 800; color: %5; }
QLabel[class="error"] { font-size: 12px; color: %7; }
QLabel[class="success"] { font-size: 12px; color: %10; }
QLabel[class="warning"] { font-size: 12px; color: %11; }
QToolTip { background: #111827; color: white; border: none; padding: 4px 8px; }
)")
        .arg(hex(page), hex(border))
        .arg(cardRadius)
        .arg(fieldRadius)
        .arg(seedHex)
        .arg(buttonRadius)
        .arg(hex(error), hex(divider), hex(mutedText), hex(success), hex(warning), hex(text)) +
           withTokens(QStringLiteral(R"(
QPushButton[class="chip"] { border: 1px solid @border; border-radius: 16px; padding: 6px 12px; background: white;
  color: @text; font-size: 13px; font-weight: 500; }
QPushButton[class="chip"]:hover { background: @selection; }
QPushButton[class="chip"]:checked { background: @seed; color: white; border: 1px solid @seed; }
QPushButton[class="cta"] { background: @seed; color: white; border: none; font-size: 15px; font-weight: 700;
  padding: 12px 18px; outline: none; }
QPushButton[class="cta"]:hover, QPushButton[class="cta"]:focus { background: @seedDark; }
QPushButton[class="cta"]:disabled { background: @seedLight; color: white; }
QPushButton[class="segment"] { border: 1px solid @border; padding: 7px 10px; color: @text; background: white;
  border-radius: 0px; }
QPushButton[class="segment"]:checked { background: @selection; color: @seed; font-weight: 600; }
QPushButton[class="segment"][edge="first"] { border-top-left-radius: 12px; border-bottom-left-radius: 12px; }
QPushButton[class="segment"][edge="last"] { border-top-right-radius: 12px; border-bottom-right-radius: 12px; }
QPushButton[class="row"] { text-align: left; padding: 6px 8px; background: @page; border: none; border-radius: 12px; }
QPushButton[class="row"]:hover { background: @panel; }
QPushButton[class="sheetRow"] { text-align: left; border: none; padding: 12px 16px; border-radius: 12px;
  background: transparent; color: @text; font-size: 15px; }
QPushButton[class="sheetRow"]:checked { background: @selection; color: @seed; font-weight: 600; }
QPushButton[class="sheetRow"]:hover { background: @panel; }
QToolButton[class="nav"] { border: none; border-radius: 12px; padding: 6px 2px; color: @muted; font-size: 11px;
  background: transparent; }
QToolButton[class="nav"]:checked { color: @seed; font-weight: 600; background: @selection; }
QToolButton[class="nav"]:hover:!checked { background: @panel; }
QToolButton[class="nav"][fit="tight"] { padding: 2px 2px; }
QToolButton[class="nav"][fit="icons"] { padding: 3px 2px; }
QWidget[class="topBar"] { background: white; border-bottom: 1px solid @divider; }
QWidget[class="bottomBar"] { background: white; border-top: 1px solid @divider; }
QWidget[class="side"], QScrollArea[class="side"] { background: white; border: none; }
QFrame[class="vdivider"] { background: @divider; max-width: 1px; min-width: 1px; border: none; }
QAbstractScrollArea[class="bare"], QWidget[class="bare"] { background: transparent; border: none; }
QFrame[class="outlined"] { border: 1px solid @text; border-radius: 6px; background: transparent; }
QFrame[class="tint"] { background: @selection; border: none; border-radius: 12px; }
QLabel[class="countBadge"] { background: @badge; color: white; border-radius: 9px; min-width: 18px; max-height: 18px;
  min-height: 18px; padding: 0 5px; font-size: 11px; font-weight: 700; }
QLabel[class="emptyIcon"] { color: @subtle; background: @panel; border-radius: 44px; }
QLabel[class="strongError"] { font-size: 14px; font-weight: 600; color: @failed; }
QLabel[class="figure"] { font-size: 18px; font-weight: 700; }
QLabel[class="figureOk"] { font-size: 18px; font-weight: 700; color: @ok; }
QLabel[class="figureFailed"] { font-size: 18px; font-weight: 700; color: @failed; }
QLabel[class="hero"] { font-size: 34px; font-weight: 800; color: @ok; }
QLabel[class="bigTotal"] { font-size: 26px; font-weight: 800; color: @seed; }
QLineEdit[class="amountInput"] { font-size: 18px; font-weight: 600; }
QTabWidget[class="tabs"]::pane { border: none; }
QTabBar[class="tabs"] { background: white; }
QTabBar[class="tabs"]::tab { background: white; border: none; border-bottom: 2px solid @divider; padding: 10px 22px;
  color: @muted; font-size: 14px; font-weight: 500; }
QTabBar[class="tabs"]::tab:selected { color: @seed; border-bottom: 3px solid @seed; font-weight: 600; }
QTabBar[class="tabs"]::tab:hover:!selected { color: @text; }
)"));
}

void apply(QApplication& app)
{
    initThemeResources();
    // Registers the separate weights, so that the 500 and 700 asked for in the style sheet can be
    // met by real faces. Only the name from the bold file is kept, as the family for the default
    // font.
    loadFont(QStringLiteral("Roboto-Regular.ttf"));
    loadFont(QStringLiteral("Roboto-Medium.ttf"));
    const QString roboto = loadFont(QStringLiteral("Roboto-Bold.ttf"));
    // The returned names aren't used here; loading the files is enough to make the family
    // available by name to the rest of the program.
    loadFont(QStringLiteral("LiberationSans-Regular.ttf"));
    loadFont(QStringLiteral("LiberationSans-Bold.ttf"));
    loadFont(QStringLiteral("LiberationSans-Italic.ttf"));
    // Called for its side effect: the icon font is loaded now and not when the first icon is
    // drawn.
    iconFontFamily();

    // Comes before the palette is read below, because standardPalette() is asked of the style then
    // in force. The application takes ownership of the new style.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // If the bold file gave no family, the plain name is tried, and Qt picks a substitute if no
    // such font is installed.
    QFont font(roboto.isEmpty() ? QStringLiteral("Roboto") : roboto);
    font.setPixelSize(14);
    app.setFont(font);

    // Starts from the style's own palette, so roles not set below keep its values. setColor()
    // without a colour group sets the active, inactive and disabled colours alike, so greyed-out
    // text has to come from the ":disabled" rules of the style sheet.
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, page);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, page);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, seed);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, mutedText);
    // The same colour as the #111827 in the QToolTip rule of the style sheet; change the two
    // together.
    palette.setColor(QPalette::ToolTipBase, QColor(0x11, 0x18, 0x27));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    app.setPalette(palette);
    // Where a rule here and the palette both set a colour, the rule wins; the palette still counts
    // for whatever the sheet leaves open.
    app.setStyleSheet(styleSheet());
}

} // namespace Theme
