// Names sorted in memory come in the same Spanish order as the database's.
#include "core/spanish_order.h"

#include <QtTest>
#include <algorithm>

class TestSpanishOrder : public QObject {
    Q_OBJECT
private slots:
    void sortsLikeADictionary_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("accent ignored") << QStringList{"Limpieza", "Lácteos"} << QStringList{"Lácteos", "Limpieza"};
        QTest::newRow("case ignored") << QStringList{"bebidas", "Abarrotes", "Carnes"}
                                      << QStringList{"Abarrotes", "bebidas", "Carnes"};
        // Here ñ is a letter of its own: taken as an accented n, "ñandú" would come before "nube".
        QTest::newRow("ñ after n, before o") << QStringList{"ojo", "ñandú", "nube", "Ñu", "nz"}
                                             << QStringList{"nube", "nz", "ñandú", "Ñu", "ojo"};
        QTest::newRow("ñ inside a word") << QStringList{"caña", "canto", "cao"} << QStringList{"canto", "caña", "cao"};
        // Given in the wrong order on purpose: the sort is stable, so if the two compared as equal
        // "él" would stay first and the row would fail.
        QTest::newRow("same letters, accent decides last") << QStringList{"él", "el"} << QStringList{"el", "él"};
        // With accents set aside, "ursula" comes before "uva"; only then does ú go before ü.
        QTest::newRow("ü and capitals with accent") << QStringList{"Ürsula", "Úrsula", "uva"}
                                                    << QStringList{"Úrsula", "Ürsula", "uva"};
    }
    void sortsLikeADictionary()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, sorted);
        // The comparison must be a strict ordering, false for equal names, as the standard sorts
        // require.
        std::stable_sort(given.begin(), given.end(), SpanishOrder::less);
        QCOMPARE(given, sorted);
    }
};

QTEST_GUILESS_MAIN(TestSpanishOrder)
#include "test_spanish_order.moc"
