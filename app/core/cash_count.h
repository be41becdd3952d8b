#pragma once

#include "core/cents.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

// The drawer counted note by note and coin by coin: how many of each Peruvian
// denomination (S/ 200, 100, 50, 20, 10 notes; 5, 2, 1, 0.50, 0.20, 0.10
// coins). Kept as text with the session ("20000:1;500:3", cents and count,
// only the denominations counted).
class CashCount {
public:
    static constexpr std::array<qint64, 11> denominations{20000, 10000, 5000, 2000, 1000, 500,
                                                          200,   100,   50,   20,   10};
    // More pieces of one kind than any drawer holds is a typing error.
    static constexpr int maxPieces = 100000;

    int pieces(qint64 denomination) const;
    // Refuses (false) a denomination that is not one of the list and a count
    // outside 0..maxPieces.
    bool setPieces(qint64 denomination, int count);
    Cents total() const;
    bool isEmpty() const;

    QString toText() const;
    // None for a text that is not one this class wrote (unknown
    // denomination, count out of range, repeated kind); the empty text is an
    // empty count.
    static std::optional<CashCount> fromText(const QString& text);
    // "S/ 200", "S/ 0.50".
    static QString label(qint64 denomination);

private:
    std::array<int, denominations.size()> m_pieces{};
};
