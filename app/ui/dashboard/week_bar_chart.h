#pragma once

#include "data/dashboard_repo.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The seven bars of the last days, painted with QPainter, 180 high and
// bottom-aligned: each bar is its total over the largest total times 120,
// plus 8 (an empty day keeps an 8-high stub), with rounded top corners and
// its height animated over 400 ms. Today's bar is in the theme colour and
// its day label bold, the others at 35 % opacity. Above a bar with a total
// above 0 the amount in 10-point grey, shrunk to the bar's width; under each
// bar the day name.
class WeekBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int chartHeight = 180;
    static constexpr int scaleHeight = 120;
    static constexpr int stubHeight = 8;
    static constexpr int animationMs = 400;

    explicit WeekBarChart(QWidget* parent = nullptr);

    void setDays(const QList<DayTotal>& days, const QString& currencySymbol, const QDate& today);

    // The heights the bars end at, the amounts shown above them ("" for
    // none), the day names under them and which bar is today's (-1 when none).
    QList<double> targetHeights() const { return m_targets; }
    QStringList amountTexts() const { return m_amounts; }
    QStringList dayTexts() const { return m_dayNames; }
    int todayIndex() const { return m_today; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_from;
    QList<double> m_targets;
    QList<double> m_current;
    QStringList m_amounts;
    QStringList m_dayNames;
    int m_today = -1;
    QVariantAnimation* m_animation;
};
