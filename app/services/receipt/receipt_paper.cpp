/*
 * Keeps the receipt printing choices as text preferences in the database and turns them back into
 * usable values. Saving goes from a value through key, decimalText or QString::number to setPref;
 * loading goes from getPref through fromKey, readSlot or readTicketBox. Those readers accept
 * absent or unreadable text and answer with a default, so a caller gets a value even before
 * anything was saved.
 */
#include "services/receipt/receipt_paper.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "data/app_database.h"

namespace {

const QString paperKey = QStringLiteral("receipt_paper");
const QString slotKey = QStringLiteral("a4_slot");
const QString widthKey = QStringLiteral("ticket_width_mm");
const QString leftKey = QStringLiteral("ticket_left_mm");

double readNumber(const std::optional<QString>& text, double fallback)
{
    if (!text)
        return fallback;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

} // namespace

// These strings are what save stores, so changing one makes fromKey read an earlier choice as
// roll80.
QString ReceiptPaper::key(Value paper)
{
    switch (paper) {
    case roll80: return QStringLiteral("ticket");
    case a4Full: return QStringLiteral("a4");
    case a4Half: return QStringLiteral("a4half");
    case a4Two: return QStringLiteral("a4two");
    }
    return QStringLiteral("ticket");
}

QString ReceiptPaper::label(Value paper)
{
    switch (paper) {
    case roll80: return QStringLiteral("Ticket térmico 80 mm");
    case a4Full: return QStringLiteral("A4 completa (1 comprobante por hoja)");
    case a4Half: return QStringLiteral("A4 mitad superior (1 comprobante, media hoja)");
    case a4Two: return QStringLiteral("A4 compartida (2 comprobantes por hoja)");
    }
    return {};
}

ReceiptPaper::Value ReceiptPaper::fromKey(const QString& text)
{
    for (Value paper : all)
        if (key(paper) == text)
            return paper;
    return roll80;
}

ReceiptPaper::TicketBox ReceiptPaper::readTicketBox(const std::optional<QString>& width,
                                                    const std::optional<QString>& left)
{
    // Limits apply on reading, not in saveTicketBox: a stored width of "95.0" comes back as 80, a
    // left of "-3.0" as 0.
    return {std::clamp(readNumber(width, defaultWidthMm), 40.0, 80.0),
            std::clamp(readNumber(left, defaultLeftMm), 0.0, 20.0)};
}

int ReceiptPaper::readSlot(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    bool ok = false;
    // Only whole numbers parse: " 1 " gives 1, while "1.5" gives 0.
    const int value = text->trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString ReceiptPaper::decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers keep a decimal part, so 72 becomes "72.0" and 72.5 stays "72.5"; exponent
    // forms and non-finite values get no suffix.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QCoro::Task<ReceiptPaper::Value> ReceiptPaper::current(AppDatabase& db)
{
    const std::optional<QString> stored = co_await db.getPref(paperKey);
    co_return stored ? fromKey(*stored) : roll80;
}

QCoro::Task<void> ReceiptPaper::save(AppDatabase& db, Value paper)
{
    co_await db.setPref(paperKey, key(paper));
}

QCoro::Task<int> ReceiptPaper::slot(AppDatabase& db)
{
    const std::optional<QString> stored = co_await db.getPref(slotKey);
    co_return readSlot(stored);
}

QCoro::Task<void> ReceiptPaper::setSlot(AppDatabase& db, int slot)
{
    co_await db.setPref(slotKey, QString::number(slot));
}

QCoro::Task<ReceiptPaper::TicketBox> ReceiptPaper::ticketBox(AppDatabase& db)
{
    const std::optional<QString> width = co_await db.getPref(widthKey);
    const std::optional<QString> left = co_await db.getPref(leftKey);
    co_return readTicketBox(width, left);
}

QCoro::Task<void> ReceiptPaper::saveTicketBox(AppDatabase& db, double widthMm, double leftMm)
{
    co_await db.setPref(widthKey, decimalText(widthMm));
    co_await db.setPref(leftKey, decimalText(leftMm));
}
