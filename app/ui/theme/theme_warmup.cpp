#include "ui/theme/theme_warmup.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

// Letters, digits and signs of amounts and names.
const QString sample = QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnÑñOoPpQqRrSsTtUuVvWwXxYyZz "
                                      "ÁÉÍÓÚáéíóúü 0123456789 S/.,:;-+*%()#·");
// The icon names drawn most often.
const QString iconSample = QStringLiteral("search shopping_cart add remove delete close check person store");

} // namespace

QList<ThemeWarmup::Step> ThemeWarmup::steps()
{
    QList<Step> out;
    const QFont base = QApplication::font();
    for (int pixels : {14, 12, 13, 16, 18, 11, 15, 24, 20}) {
        for (QFont::Weight weight : {QFont::Normal, QFont::Bold, QFont::DemiBold, QFont::Medium}) {
            QFont f = base;
            f.setPixelSize(pixels);
            f.setWeight(weight);
            out << Step{f, sample, {}};
        }
    }
    for (int pixels : {18, 20, 22, 24, 36, 40, 44})
        out << Step{Theme::iconFont(pixels), iconSample, {}};
    // The drop-downs' arrow. QPixmap keeps what it reads from a file under
    // the file's name, where the style sheet finds it.
    for (const char* image :
         {":/theme/combo_arrow.png", ":/theme/combo_arrow@2x.png", ":/theme/spin_up.png", ":/theme/spin_up@2x.png"})
        out << Step{{}, {}, QString::fromLatin1(image)};
    return out;
}

void ThemeWarmup::start()
{
    static bool started = false;
    if (started || !qApp)
        return;
    started = true;
    new ThemeWarmup(qApp);
}

ThemeWarmup::ThemeWarmup(QObject* parent) : QObject(parent), m_steps(steps())
{
    QTimer::singleShot(0, this, &ThemeWarmup::step);
}

void ThemeWarmup::step()
{
    if (m_next >= m_steps.size()) {
        deleteLater();
        return;
    }
    const Step& next = m_steps.at(m_next++);
    if (!next.image.isEmpty()) {
        (void)QPixmap(next.image);
        QTimer::singleShot(0, this, &ThemeWarmup::step);
        return;
    }
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(next.font);
    painter.drawText(QPointF(0, 6), next.sample);
    painter.end();
    // One font a turn: the events between steps are answered at once.
    QTimer::singleShot(0, this, &ThemeWarmup::step);
}
