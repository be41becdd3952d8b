#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The company's round avatar: its logo (Base64 text of an image) on white,
// or, when there is none or it does not decode, a shop icon in the primary
// colour on a circle tinted with it at 12 %. The property "hasLogo" tells
// which one is shown.
class CompanyAvatar : public QWidget {
    Q_OBJECT
public:
    explicit CompanyAvatar(int radius, QWidget* parent = nullptr);

    void setLogo(const QString& base64);
    bool hasLogo() const { return !m_image.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QString m_logo;
    QImage m_image;
};
