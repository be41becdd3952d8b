#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>

// Loads what the screens draw with, one piece at a time between the events
// of the first seconds of the program (while the sign-in screen waits for a
// person), so that the first opening of a screen does not read font files,
// match them and render their glyphs (more than half of the POS screen's
// first build), nor load the image readers for the style sheet's images
// (9 ms in the first paint of a drop-down). Each step is one font drawn once
// off screen, or one image of the theme read into the pixmap cache.
class ThemeWarmup : public QObject {
    Q_OBJECT
public:
    // Starts the warm-up once per program; it ends and deletes itself.
    static void start();

private:
    struct Step {
        QFont font;
        QString sample; // the text drawn with the font
        QString image;  // or, when set, the image read instead
    };
    // In order: the text face at the usual sizes and weights, the icon font
    // at the icon sizes, then the style sheet's images.
    static QList<Step> steps();

    explicit ThemeWarmup(QObject* parent);
    void step();

    QList<Step> m_steps;
    int m_next = 0;
};
