/*
 * Builds the two looks of the brand panel and paints the gradient behind them. The constructor
 * lays out one form for good, with two helpers for white icon boxes and white texts, so a screen
 * that needs both looks creates two panels and shows one at a time. The labels have transparent or
 * half-transparent backgrounds, which lets the gradient from paintEvent show through.
 */
#include "ui/auth/brand_panel.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor gradientStart{0x4F, 0x46, 0xE5};
const QColor gradientEnd{0x7C, 0x3A, 0xED};

// The icon is given as a name such as storefront and set as plain label text. Theme::iconFont
// turns it into a picture; with an ordinary font the name itself would be shown.
QLabel* iconBox(const QString& icon, int iconSize, int boxSize, int radius, QWidget* parent)
{
    auto* box = new QLabel(icon, parent);
    box->setFont(Theme::iconFont(iconSize));
    box->setAlignment(Qt::AlignCenter);
    box->setFixedSize(boxSize, boxSize);
    box->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(255, 255, 255, 0.18); "
                                      "border-radius: %1px; }")
                           .arg(radius));
    return box;
}

// Each arg() fills the lowest marker left, so opacity, size and weight must stay in this order.
// The tagline's 0.9 gives rgba(255, 255, 255, 0.9).
QLabel* whiteText(const QString& text, int pixelSize, int weight, QWidget* parent, double opacity = 1.0)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, %1); font-size: %2px; "
                                        "font-weight: %3; background: transparent; }")
                             .arg(opacity)
                             .arg(pixelSize)
                             .arg(weight));
    return label;
}

} // namespace

BrandPanel::BrandPanel(Form form, QWidget* parent) : QWidget(parent), m_form(form)
{
    // This branch returns early: the tagline and the features exist in the full form alone, and
    // looking them up by object name in a banner finds nothing.
    if (form == Form::Banner) {
        setObjectName(QStringLiteral("brandBanner"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 16, 20, 16);
        row->setSpacing(12);
        row->addStretch(1);
        row->addWidget(iconBox(QStringLiteral("storefront"), 24, 40, 10, this));
        auto* title = whiteText(QStringLiteral("Kalmora"), 22, 700, this);
        title->setObjectName(QStringLiteral("brandTitle"));
        row->addWidget(title);
        row->addStretch(1);
        // The height stays at what the row needs, 16 + 40 + 16 = 72 pixels around the icon box, so
        // spare height goes to the neighbours in the layout.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        return;
    }

    setObjectName(QStringLiteral("brandPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(iconBox(QStringLiteral("storefront"), 56, 96, 24, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* title = whiteText(QStringLiteral("Kalmora"), 36, 700, this);
    title->setObjectName(QStringLiteral("brandTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto* tagline = whiteText(QStringLiteral("Inventario y ventas para tu negocio"), 16, 400, this, 0.9);
    tagline->setObjectName(QStringLiteral("brandTagline"));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    column->addWidget(tagline);
    column->addSpacing(36);

    // The rows share one widget that is centred as a block. Centring each row by itself would
    // leave the icons out of line, because the texts differ in length.
    auto* features = new QWidget(this);
    features->setObjectName(QStringLiteral("brandFeatures"));
    auto* list = new QVBoxLayout(features);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(14);
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("qr_code_scanner"), QStringLiteral("Código de barras")},
        {QStringLiteral("qr_code_2"), QStringLiteral("Notas de venta con QR")},
        {QStringLiteral("cloud_sync"), QStringLiteral("Sincronización en la nube")},
    };
    for (const auto& [icon, text] : items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(iconBox(icon, 20, 36, 10, features));
        auto* label = whiteText(text, 15, 500, features);
        label->setObjectName(QStringLiteral("brandFeature"));
        row->addWidget(label);
        row->addStretch(1);
        list->addLayout(row);
    }
    column->addWidget(features, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void BrandPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The corners are taken from the current size at each paint, so the diagonal follows a resize.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, gradientStart);
    gradient.setColorAt(1, gradientEnd);
    painter.fillRect(rect(), gradient);
}
