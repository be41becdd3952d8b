#pragma once

#include <QString>
#include <cstdint>

// The shop's scale labels: which EAN-13 prefixes (20 to 29) its label scale
// prints, how many digits after the prefix are the product's scale code, and
// whether the digits after the code are the weight in grams or the price in
// cents.
struct ScaleLabelSettings {
    enum class Carries { Weight, Price };
    // Bit n set: prefix 20 + n is a scale label. None by default.
    std::uint16_t prefixes{0};
    int codeDigits{5};
    Carries carries{Carries::Weight};

    bool hasPrefix(int prefix) const;
    void setPrefix(int prefix, bool on);

    // Stored text of the prefixes: "20,23" (empty for none); anything that
    // is not a prefix 20 to 29 is ignored on reading.
    QString prefixesText() const;
    static std::uint16_t prefixesFromText(const QString& text);
    static QString carriesText(Carries carries); // "peso" or "precio"
    static Carries carriesFromText(const QString& text);
    // The code digits kept between 1 and 8 (at least two digits are left for
    // the value).
    static int boundedCodeDigits(int digits);
};

struct ScaleBarcode {
    enum class Kind {
        NotScale,       // not a 13-digit code with one of the shop's prefixes
        BadCheckDigit,  // a scale label whose check digit does not match
        Weight,         // grams carries the weight
        Price           // cents carries the price
    };
    Kind kind{Kind::NotScale};
    // The product's scale code, without leading zeros ("12"; "0" for zero).
    QString productCode{};
    qint64 grams{0};
    qint64 cents{0};

    static ScaleBarcode parse(const QString& code, const ScaleLabelSettings& settings);

    // The check digit an EAN-13 with these twelve digits ends with, or -1
    // when the text is not twelve digits.
    static int ean13CheckDigit(const QString& twelveDigits);

    // The normal form of a product's scale code: digits only, without
    // leading zeros, empty when there are no digits.
    static QString normalCode(const QString& code);

    // The quantity a price label means for a product at this unit price:
    // the price divided by the unit price, to three decimals; 0 when the
    // unit price is not above zero.
    static double quantityForPrice(qint64 cents, qint64 unitPriceCents);
};
