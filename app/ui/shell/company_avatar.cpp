/*
 * Draws a round picture of fixed size from a Base64 logo, or a tinted icon in its place. setLogo()
 * decodes the text once and keeps the image; paintEvent() only scales and draws it, choosing by
 * whether the image is null.
 */
#include "ui/shell/company_avatar.h"

#include "services/receipt/company_logo.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

CompanyAvatar::CompanyAvatar(int radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    setFixedSize(2 * radius, 2 * radius);
    setProperty("hasLogo", false);
}

void CompanyAvatar::setLogo(const QString& base64)
{
    // The shell passes the logo again on each rebuild, so an unchanged one is not decoded anew.
    if (base64 == m_logo && !m_logo.isEmpty())
        return;
    m_logo = base64;
    m_image = CompanyLogo::decode(base64);
    setProperty("hasLogo", hasLogo());
    update();
}

QSize CompanyAvatar::sizeHint() const
{
    return {2 * m_radius, 2 * m_radius};
}

void CompanyAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setPen(Qt::NoPen);
    if (hasLogo()) {
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        p.setClipPath(clip);
        // The logo covers the whole circle and is centred, its overhang clipped: at radius 22 a
        // 100x50 logo becomes 88x44 and is drawn from x = -22.
        const QImage scaled = m_image.scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation);
        p.drawImage(QPointF((circle.width() - scaled.width()) / 2.0, (circle.height() - scaled.height()) / 2.0),
                    scaled);
        return;
    }
    QColor tint = Theme::seed;
    tint.setAlphaF(0.12);
    p.setBrush(tint);
    p.drawEllipse(circle);
    p.setFont(Theme::iconFont(int(m_radius * 1.1)));
    p.setPen(Theme::seed);
    p.drawText(circle, Qt::AlignCenter, QStringLiteral("store"));
}
