/*
 * Converts the printer settings to and from the texts kept in the local preferences. load()
 * gathers the stored texts and hands them to fromTexts(), which never refuses but falls back to
 * defaults; save() goes the other way through toTexts(). Whether the connection can work is judged
 * apart, by check(), so unusable settings can still be loaded and shown.
 */
#include "services/escpos/thermal_printer_settings.h"

#include "core/errors.h"
#include "data/app_database.h"

namespace {

// The longest queue, host or device text kept, in UTF-16 units; applied both on reading and on
// writing.
constexpr int maxText = 255;

QString bounded(const QString& text)
{
    return text.trimmed().left(maxText);
}

bool isOn(const QString& text)
{
    return text.trimmed() == QLatin1String("1");
}

// Must write the same words that fromTexts() compares with; "red" is also what an unknown word is
// read as.
QString connectionText(RawPrinterTarget::Kind kind)
{
    switch (kind) {
    case RawPrinterTarget::Kind::CupsQueue:
        return QStringLiteral("cups");
    case RawPrinterTarget::Kind::Device:
        return QStringLiteral("dispositivo");
    case RawPrinterTarget::Kind::Network:
        break;
    }
    return QStringLiteral("red");
}

} // namespace

// load() asks for these names and no others, so a preference added to toTexts() must be listed
// here too or it is never read back.
QStringList ThermalPrinterSettings::keys()
{
    return {QStringLiteral("printer_kind"),   QStringLiteral("escpos_connection"), QStringLiteral("escpos_queue"),
            QStringLiteral("escpos_host"),    QStringLiteral("escpos_port"),       QStringLiteral("escpos_device"),
            QStringLiteral("escpos_paper"),   QStringLiteral("escpos_font_b"),     QStringLiteral("escpos_code_page"),
            QStringLiteral("drawer_on_cash"), QStringLiteral("drawer_pin")};
}

ThermalPrinterSettings ThermalPrinterSettings::fromTexts(const QHash<QString, QString>& stored)
{
    // A missing key gives an empty text, which matches none of the words below and so ends in the
    // default.
    auto value = [&stored](const char* key) { return stored.value(QString::fromLatin1(key)).trimmed(); };
    ThermalPrinterSettings s;
    s.enabled = value("printer_kind") == QLatin1String("escpos");
    const QString connection = value("escpos_connection");
    if (connection == QLatin1String("cups"))
        s.target.kind = RawPrinterTarget::Kind::CupsQueue;
    else if (connection == QLatin1String("dispositivo"))
        s.target.kind = RawPrinterTarget::Kind::Device;
    else
        s.target.kind = RawPrinterTarget::Kind::Network;
    s.target.queue = bounded(value("escpos_queue"));
    s.target.host = bounded(value("escpos_host"));
    bool ok = false;
    // toInt() reports failure through ok, so an empty text, "abc", "0" and "70000" give 9100,
    // while "631" is kept.
    const int port = value("escpos_port").toInt(&ok);
    s.target.port = ok && port >= 1 && port <= 65535 ? port : 9100;
    s.target.devicePath = bounded(value("escpos_device"));
    s.layout.paper =
        value("escpos_paper") == QLatin1String("58") ? EscPosLayout::Paper::Mm58 : EscPosLayout::Paper::Mm80;
    s.layout.fontB = isOn(value("escpos_font_b"));
    s.layout.codePage =
        value("escpos_code_page") == QLatin1String("wpc1252") ? EscPosCodePage::Wpc1252 : EscPosCodePage::Pc858;
    s.drawerOnCash = isOn(value("drawer_on_cash"));
    s.drawerPin = value("drawer_pin") == QLatin1String("5") ? DrawerPin::Pin5 : DrawerPin::Pin2;
    return s;
}

// The inverse of fromTexts(): each choice is written as the exact word that is read back, and
// switches as "1" or "0".
QHash<QString, QString> ThermalPrinterSettings::toTexts() const
{
    QHash<QString, QString> t;
    t.insert(QStringLiteral("printer_kind"), enabled ? QStringLiteral("escpos") : QStringLiteral("sistema"));
    t.insert(QStringLiteral("escpos_connection"), connectionText(target.kind));
    t.insert(QStringLiteral("escpos_queue"), bounded(target.queue));
    t.insert(QStringLiteral("escpos_host"), bounded(target.host));
    t.insert(QStringLiteral("escpos_port"), QString::number(target.port));
    t.insert(QStringLiteral("escpos_device"), bounded(target.devicePath));
    t.insert(QStringLiteral("escpos_paper"),
             layout.paper == EscPosLayout::Paper::Mm58 ? QStringLiteral("58") : QStringLiteral("80"));
    t.insert(QStringLiteral("escpos_font_b"), layout.fontB ? QStringLiteral("1") : QStringLiteral("0"));
    t.insert(QStringLiteral("escpos_code_page"),
             layout.codePage == EscPosCodePage::Wpc1252 ? QStringLiteral("wpc1252") : QStringLiteral("pc858"));
    t.insert(QStringLiteral("drawer_on_cash"), drawerOnCash ? QStringLiteral("1") : QStringLiteral("0"));
    t.insert(QStringLiteral("drawer_pin"), drawerPin == DrawerPin::Pin5 ? QStringLiteral("5") : QStringLiteral("2"));
    return t;
}

// targetProblem() answers with a sentence for the user, or an empty text when it finds nothing to
// object to.
void ThermalPrinterSettings::check() const
{
    const QString problem = RawPrinter::targetProblem(target);
    if (!problem.isEmpty())
        throw ArgumentError(problem);
}

QCoro::Task<ThermalPrinterSettings> ThermalPrinterSettings::load(AppDatabase& db)
{
    QHash<QString, QString> stored;
    const QStringList names = keys();
    for (const QString& key : names) {
        // A preference that was never stored is left out of the hash, which fromTexts() takes as
        // its default.
        const std::optional<QString> text = co_await db.getPref(key);
        if (text)
            stored.insert(key, *text);
    }
    co_return fromTexts(stored);
}

QCoro::Task<void> ThermalPrinterSettings::save(AppDatabase& db, ThermalPrinterSettings settings)
{
    // Checked before the first write, so refused settings leave the stored ones as they were. With
    // the printer switched off, a half-filled connection may be saved.
    if (settings.enabled)
        settings.check();
    const QHash<QString, QString> texts = settings.toTexts();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const QString key = it.key();
        const QString value = it.value();
        co_await db.setPref(key, value);
    }
}
