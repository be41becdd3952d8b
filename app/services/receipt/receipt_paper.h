#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <optional>

class AppDatabase;

// The paper layout of receipts on this computer, kept in the local
// preferences (never synchronised).
class ReceiptPaper {
public:
    enum Value {
        roll80, // "ticket": 80 mm thermal roll
        a4Full, // "a4": one receipt on a whole A4 sheet
        a4Half, // "a4half": one receipt on the upper half of an A4 sheet
        a4Two,  // "a4two": two receipts share an A4 sheet, one after the other
    };
    static constexpr std::array<Value, 4> all{roll80, a4Full, a4Half, a4Two};

    static QString key(Value paper);
    static QString label(Value paper);
    // The member of a stored key; any other text gives roll80.
    static Value fromKey(const QString& key);

    // The printable column of the roll, in millimetres.
    struct TicketBox {
        double widthMm = 68;
        double leftMm = 4;
    };
    static constexpr double defaultWidthMm = 68;
    static constexpr double defaultLeftMm = 4;
    // Stored texts read as a box: defaults for missing or unreadable texts,
    // width clamped to 40..80, offset to 0..20.
    static TicketBox readTicketBox(const std::optional<QString>& width, const std::optional<QString>& left);
    // A stored slot: an integer in decimal, anything else 0.
    static int readSlot(const std::optional<QString>& text);
    // A double's shortest text, always with a decimal point (68 -> "68.0").
    static QString decimalText(double value);

    // Preferences "receipt_paper", "a4_slot", "ticket_width_mm", "ticket_left_mm".
    static QCoro::Task<Value> current(AppDatabase& db);
    static QCoro::Task<void> save(AppDatabase& db, Value paper);
    static QCoro::Task<int> slot(AppDatabase& db);
    static QCoro::Task<void> setSlot(AppDatabase& db, int slot);
    static QCoro::Task<TicketBox> ticketBox(AppDatabase& db);
    static QCoro::Task<void> saveTicketBox(AppDatabase& db, double widthMm, double leftMm);
};
