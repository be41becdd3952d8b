/*
 * Builds a card with an icon square beside three stacked texts, the middle one being a value that
 * shrinks to stay on one line. FitLabel does the shrinking: a new text and each resize both end in
 * fit(), which picks the font size. StatCard holds that label as a plain QLabel and casts it back
 * when the value changes.
 */
#include "ui/widgets/stat_card.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Style sheets take colours as text and QColor::name() leaves out the alpha, so the channels are
// written out: (79, 70, 229) at 0.12 gives "rgba(79, 70, 229, 0.12)".
QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

// A bold label that shrinks its font until the text fits its width.
class FitLabel : public QLabel {
public:
    FitLabel(int pixelSize, QWidget* parent) : QLabel(parent), m_pixelSize(pixelSize)
    {
        setMinimumWidth(20);
        // Ignored keeps the width of the text out of the layout's reckoning; otherwise a long
        // value would claim more room instead of shrinking.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        fit();
    }
    void setFitText(const QString& text)
    {
        setText(text);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // Starts from the full size each time, so the text grows back when the card widens. A text 130
    // wide at 21 pixels, in 100 of room, ends at 16 if widths scale evenly. At 9 pixels it stops,
    // fitting or not.
    void fit()
    {
        QFont f = font();
        f.setBold(true);
        int size = m_pixelSize;
        f.setPixelSize(size);
        const int available = std::max(1, width());
        while (size > 9 && QFontMetrics(f).horizontalAdvance(text()) > available) {
            --size;
            f.setPixelSize(size);
        }
        setFont(f);
        setMinimumHeight(QFontMetrics(f).height());
    }

    int m_pixelSize;
};

} // namespace

StatCard::StatCard(const QString& title, const QString& value, const QString& icon, const QColor& color,
                   const QString& subtitle, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("statCard"));
    Theme::setClass(this, QStringLiteral("card"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);

    m_icon = new QLabel(icon, this);
    m_icon->setObjectName(QStringLiteral("statIcon"));
    m_icon->setFont(Theme::iconFont(26));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedSize(52, 52);
    m_icon->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 14px; border: none; }")
                              .arg(color.name(), rgba(color, 0.12)));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("statTitle"));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; border: none; }")
                               .arg(Theme::mutedText.name())
                               .arg(Theme::FontSize::small));
    auto* fit = new FitLabel(21, this);
    // No font-size here: one in the style sheet would win over the font that fit() sets.
    fit->setStyleSheet(QStringLiteral("QLabel { border: none; }"));
    m_value = fit;
    m_value->setObjectName(QStringLiteral("statValue"));
    fit->setFitText(value);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("statSubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; border: none; }")
                                  .arg(Theme::subtleText.name())
                                  .arg(Theme::FontSize::micro));
    // A card without a subtitle keeps its line: the values of a row of
    // cards stand at one height.
    QSizePolicy keep = m_subtitle->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_subtitle->setSizePolicy(keep);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_value);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
}

void StatCard::setTitle(const QString& title)
{
    m_title->setText(title);
}

void StatCard::setValue(const QString& value)
{
    // The cast holds because the constructor stores a FitLabel in m_value. Calling setText() alone
    // would keep the old font size until the next resize.
    static_cast<FitLabel*>(m_value)->setFitText(value);
}

void StatCard::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString StatCard::title() const
{
    return m_title->text();
}

QString StatCard::value() const
{
    return m_value->text();
}

QString StatCard::subtitle() const
{
    return m_subtitle->text();
}
