#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>

// Loads the fonts the screens use, one size at a time between the events of
// the first seconds of the program (while the sign-in screen waits for a
// person), so that the first opening of a screen does not read font files,
// match them and render their glyphs: those cost the POS screen more than
// half of its first build. Each step is one font drawn once off screen.
class FontWarmup : public QObject {
    Q_OBJECT
public:
    // Starts the warm-up once per program; it ends and deletes itself.
    static void start();

private:
    struct Step {
        QFont font;
        QString sample; // the text drawn with it
    };
    // In order: the text face at the usual sizes and weights, then the icon
    // font at the icon sizes.
    static QList<Step> steps();

    explicit FontWarmup(QObject* parent);
    void step();

    QList<Step> m_steps;
    int m_next = 0;
};
