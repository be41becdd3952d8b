#pragma once

#include <QLabel>
#include <QResizeEvent>

// A label that cuts its single line with an ellipsis to its width and shows
// the whole text in its tooltip. Before it has a width it shows it whole.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        refit();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    void refit()
    {
        const int w = width() - contentsMargins().left() - contentsMargins().right();
        setText(w > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, w) : m_full);
    }
    QString m_full;
};

// An object name made from a shown text: accents and ñ dropped, so names
// stay plain ASCII ("navRail_Electronicos" for "Electrónicos").
inline QString plainName(const QString& text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    }
    return out;
}
