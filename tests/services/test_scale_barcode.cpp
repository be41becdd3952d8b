/*
 * Checks how a 13-digit scale label is split into prefix, product code, weight or price, and check
 * digit. Most cases are rows of parse_data(), which parse() runs one by one with the row's own
 * settings. The helper withCheck() completes twelve digits with the digit that ScaleBarcode itself
 * computes, so checkDigitOfKnownCodes() anchors that computation to fixed codes. The remaining
 * tests cover the prefixes, the stored form of the settings, and the quantity worked out from a
 * price.
 */
#include "services/scale/scale_barcode.h"

#include <QtTest>

// Lets the settings travel as a column of test data. It has to stand at global scope and before
// the first addColumn() that uses the type.
Q_DECLARE_METATYPE(ScaleLabelSettings)

namespace {

// The twelve digits followed by their right check digit.
QString withCheck(const QString& twelve)
{
    // Needs exactly twelve digits. For anything else the check digit is -1, and the text "-1"
    // would be appended.
    return twelve + QString::number(ScaleBarcode::ean13CheckDigit(twelve));
}

ScaleLabelSettings settings(std::initializer_list<int> prefixes, int digits, ScaleLabelSettings::Carries carries)
{
    // A fresh object has no prefix chosen, so just the ones listed are on.
    ScaleLabelSettings s;
    for (int p : prefixes)
        s.setPrefix(p, true);
    s.codeDigits = digits;
    s.carries = carries;
    return s;
}

} // namespace

class TestScaleBarcode : public QObject {
    Q_OBJECT
private slots:
    void checkDigitOfKnownCodes()
    {
        // Digits are weighted 1 and 3 in turn: 12 + 3 x 9 = 39, and 1 more reaches the next
        // multiple of ten.
        QCOMPARE(ScaleBarcode::ean13CheckDigit(QStringLiteral("775100000001")), 1); // 7751000000011
        QCOMPARE(ScaleBarcode::ean13CheckDigit(QStringLiteral("400638133393")), 1);         // 4006381333931
        // Eleven digits, and then a letter in the last place: both give -1, which cannot be
        // mistaken for a real digit.
        QCOMPARE(ScaleBarcode::ean13CheckDigit(QStringLiteral("12345678901")), -1);
        QCOMPARE(ScaleBarcode::ean13CheckDigit(QStringLiteral("12345678901a")), -1);
    }

    void parse_data()
    {
        using C = ScaleLabelSettings::Carries;
        using K = ScaleBarcode::Kind;
        QTest::addColumn<QString>("code");
        QTest::addColumn<ScaleLabelSettings>("settings");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("product");
        QTest::addColumn<qint64>("value");
        const auto weight20 = settings({20}, 5, C::Weight);
        // Reads as 20, 00012, 01250 and the check digit. The code loses its leading zeros and the
        // value is in grams.
        QTest::newRow("weight 1.250 kg of code 12") << withCheck("200001201250") << weight20 << int(K::Weight)
                                                   << "12" << qint64(1250);
        // Reads as 23, 00045, 00840. The same layout now carries a price, in cents.
        QTest::newRow("price S/ 8.40, prefix 23") << withCheck("230004500840") << settings({23}, 5, C::Price)
                                                  << int(K::Price) << "45" << qint64(840);
        // A shorter code leaves more room for the value: 29, 0123, 012345. With six code digits,
        // as in the next row, the split is 21, 123456, 0500.
        QTest::newRow("four code digits") << withCheck("290123012345") << settings({29}, 4, C::Weight)
                                          << int(K::Weight) << "123" << qint64(12345);
        QTest::newRow("six code digits") << withCheck("211234560500") << settings({21}, 6, C::Weight)
                                         << int(K::Weight) << "123456" << qint64(500);
        // A code of zeros keeps one zero, so it differs from the empty code of a label that was
        // not read.
        QTest::newRow("code zero") << withCheck("200000000100") << weight20 << int(K::Weight) << "0" << qint64(100);
        QString bad = withCheck("200001201250");
        // Moves the last digit up by one, with 9 going round to 0, so it is wrong whatever the
        // right one was.
        bad[12] = QChar('0' + (bad.at(12).unicode() - '0' + 1) % 10);
        QTest::newRow("bad check digit") << bad << weight20 << int(K::BadCheckDigit) << "" << qint64(0);
        QTest::newRow("prefix not chosen") << withCheck("210001201250") << weight20 << int(K::NotScale) << ""
                                           << qint64(0);
        QTest::newRow("all prefixes off") << withCheck("200001201250") << ScaleLabelSettings{} << int(K::NotScale)
                                          << "" << qint64(0);
        // All ten prefixes are on, but the code starts with 77, so it must be left to the ordinary
        // product search.
        QTest::newRow("ordinary EAN-13") << QStringLiteral("7751000000011") << settings({20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 5, C::Weight)
                                         << int(K::NotScale) << "" << qint64(0);
        // Without its check digit the code is not taken for a damaged label: the kind is NotScale,
        // not BadCheckDigit.
        QTest::newRow("twelve digits") << QStringLiteral("200001201250") << weight20 << int(K::NotScale) << ""
                                       << qint64(0);
        QTest::newRow("letters") << QStringLiteral("20000120125A") << weight20 << int(K::NotScale) << "" << qint64(0);
        QTest::newRow("spaces around") << QStringLiteral("  ") + withCheck("200001201250") + QStringLiteral(" ")
                                       << weight20 << int(K::Weight) << "12" << qint64(1250);
    }

    void parse()
    {
        QFETCH(QString, code);
        // Inside this function the name means the fetched column and hides the helper settings().
        QFETCH(ScaleLabelSettings, settings);
        QFETCH(int, kind);
        QFETCH(QString, product);
        QFETCH(qint64, value);
        const ScaleBarcode r = ScaleBarcode::parse(code, settings);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.productCode, product);
        // Kinds other than Price are compared by grams, which must therefore be 0 for a label that
        // was refused.
        QCOMPARE(r.kind == ScaleBarcode::Kind::Price ? r.cents : r.grams, value);
    }

    void everyPrefixCanBeChosen()
    {
        for (int p = 20; p <= 29; ++p) {
            const auto s = settings({p}, 5, ScaleLabelSettings::Carries::Weight);
            QCOMPARE(ScaleBarcode::parse(withCheck(QString::number(p) + "0001201250"), s).kind,
                     ScaleBarcode::Kind::Weight);
            // The neighbouring prefix, with 29 going round to 20. Its code gets a right check
            // digit of its own, so the prefix is the sole reason for NotScale.
            const int other = p == 29 ? 20 : p + 1;
            QCOMPARE(ScaleBarcode::parse(withCheck(QString::number(other) + "0001201250"), s).kind,
                     ScaleBarcode::Kind::NotScale);
        }
    }

    void storedSettingsReadBack()
    {
        ScaleLabelSettings s;
        s.setPrefix(20, true);
        s.setPrefix(27, true);
        s.setPrefix(19, true); // not a scale prefix: ignored
        QCOMPARE(s.prefixesText(), QStringLiteral("20,27"));
        // Spaces are accepted, while empty parts, words and numbers outside 20 to 29 are skipped
        // without losing the valid ones.
        QCOMPARE(ScaleLabelSettings::prefixesFromText(QStringLiteral("20, 27,x,31,,19")), s.prefixes);
        QCOMPARE(ScaleLabelSettings::carriesFromText(ScaleLabelSettings::carriesText(ScaleLabelSettings::Carries::Price)),
                 ScaleLabelSettings::Carries::Price);
        // An unknown stored text falls back to Weight.
        QCOMPARE(ScaleLabelSettings::carriesFromText(QStringLiteral("raro")), ScaleLabelSettings::Carries::Weight);
        // Code digits are held between 1 and 8, so two of the twelve digits always remain for the
        // value.
        QCOMPARE(ScaleLabelSettings::boundedCodeDigits(0), 1);
        QCOMPARE(ScaleLabelSettings::boundedCodeDigits(12), 8);
    }

    void quantityOfAPrice()
    {
        // Price on the label divided by price per kg, both in cents: 840 / 560 = 1.5 kg.
        QCOMPARE(ScaleBarcode::quantityForPrice(840, 560), 1.5);    // S/ 8.40 at S/ 5.60 the kg
        QCOMPARE(ScaleBarcode::quantityForPrice(1000, 300), 3.333); // rounded to the gram
        QCOMPARE(ScaleBarcode::quantityForPrice(1001, 600), 1.668); // 1.6683 -> 1.668
        // A product without a price gives quantity 0 and no division by zero.
        QCOMPARE(ScaleBarcode::quantityForPrice(100, 0), 0.0);
        // Codes are compared without outer spaces or leading zeros, in the same form that parse()
        // returns. A text that is not a number gives an empty code.
        QCOMPARE(ScaleBarcode::normalCode(QStringLiteral(" 00012 ")), QStringLiteral("12"));
        QCOMPARE(ScaleBarcode::normalCode(QStringLiteral("000")), QStringLiteral("0"));
        QCOMPARE(ScaleBarcode::normalCode(QStringLiteral("ab")), QString());
    }
};


QTEST_GUILESS_MAIN(TestScaleBarcode)
#include "test_scale_barcode.moc"
