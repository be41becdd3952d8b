#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <compare>
#include <optional>

// An amount of money in whole cents. Every price, discount, payment and
// total is one of these from the moment it is typed or read until it is
// printed; the REAL columns hold toDouble(), which is always exact cents.
//
// Rounding is always half away from zero, judged on the decimal value a
// person would read: 2.675 is 2.68 even though the nearest double lies
// just below it.
class Cents {
public:
    constexpr Cents() = default;
    static constexpr Cents fromCents(qint64 cents) { return Cents(cents); }

    // The largest amount the system handles (ten thousand million soles);
    // anything beyond it is a typing or data error, not a sale.
    static constexpr qint64 maxCents = 1'000'000'000'000LL;

    // The decimal value of a double (its shortest text that reads back the
    // same) rounded to cents. None when it is not finite or beyond maxCents.
    static std::optional<Cents> tryFromDouble(double amount);
    // As tryFromDouble, but throws ArgumentError ("Monto no válido").
    static Cents fromDouble(double amount);
    // As tryFromDouble, with 0 for a value that is no amount: for showing
    // figures that were checked when they were written.
    static Cents orZero(double amount) { return tryFromDouble(amount).value_or(Cents()); }

    // Text typed by a person: blanks around it ignored, an optional "-",
    // digits with at most one "," or "." as the decimal mark ("12", "12,5",
    // "0,115", ".5"), rounded to cents. None for anything else, including
    // thousands separators, and for amounts beyond maxCents.
    static std::optional<Cents> parse(QStringView text);

    constexpr qint64 cents() const { return m_cents; }
    double toDouble() const { return static_cast<double>(m_cents) / 100.0; }
    constexpr bool isNegative() const { return m_cents < 0; }
    constexpr bool isZero() const { return m_cents == 0; }

    // "S/ 1,234.50", the same text as Money::format.
    QString format(const QString& symbol) const;
    // Plain text for an input field: "1234.50", "-0.05".
    QString inputText() const;

    // The amount of a quantity (three decimals at most, as the system keeps
    // them) at this unit price, rounded to cents once.
    Cents times(double quantity) const;
    // rate percent of this amount, rounded: tax on a net amount.
    Cents percent(double ratePercent) const;
    // This amount divided by (1 + rate / 100), rounded: the net part of an
    // amount that includes the tax.
    Cents withoutRate(double ratePercent) const;

    constexpr Cents operator-() const { return Cents(-m_cents); }
    constexpr Cents operator+(Cents o) const { return Cents(m_cents + o.m_cents); }
    constexpr Cents operator-(Cents o) const { return Cents(m_cents - o.m_cents); }
    constexpr Cents& operator+=(Cents o) { m_cents += o.m_cents; return *this; }
    constexpr Cents& operator-=(Cents o) { m_cents -= o.m_cents; return *this; }
    constexpr auto operator<=>(const Cents&) const = default;

private:
    constexpr explicit Cents(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};
