#pragma once

// A PDF document read back with the tools a user has: poppler's pdftotext,
// pdfinfo, pdftoppm and pdfimages, and zbarimg for the codes on its pages.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace pdf_reader {

inline QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Which of the tools are missing, empty when all are there.
inline QStringList missingTools()
{
    QStringList missing;
    for (const char* tool : {"pdftotext", "pdfinfo", "pdftoppm", "pdfimages", "zbarimg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    return missing;
}

struct Word {
    QString text;
    QRectF box; // in points, origin at the top-left of the page
};

class PdfFile {
public:
    explicit PdfFile(QString path) : m_path(std::move(path)) {}

    static PdfFile write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return PdfFile(path);
    }

    QString path() const { return m_path; }

    QString text() const
    {
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_path, QStringLiteral("-")});
    }

    // The non-empty lines of the text, runs of blanks shortened to one.
    QStringList lines() const
    {
        QStringList result;
        for (const QString& line : text().split(u'\n')) {
            const QString simple = line.simplified();
            if (!simple.isEmpty())
                result << simple;
        }
        return result;
    }

    int pageCount() const
    {
        const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                               .match(run(QStringLiteral("pdfinfo"), {m_path}));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    QSizeF pageSize() const
    {
        const auto match = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                               .match(run(QStringLiteral("pdfinfo"), {m_path}));
        if (!match.hasMatch())
            return {};
        return {match.captured(1).toDouble(), match.captured(2).toDouble()};
    }

    std::vector<Word> words() const
    {
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), m_path, QStringLiteral("-")});
        static const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        std::vector<Word> result;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            QString text = m.captured(5);
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            result.push_back({text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
        }
        return result;
    }

    // The first word with this text, or an empty word.
    Word word(const QString& text) const
    {
        for (const Word& w : words())
            if (w.text == text)
                return w;
        return {};
    }

    // Renders the first page to PNG and returns its file name.
    QString renderPng(int dpi, const QString& prefix) const
    {
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), m_path, prefix});
        return prefix + QStringLiteral(".png");
    }

    // Every code zbarimg decodes on the rendered first page.
    QStringList codes(int dpi = 150) const
    {
        QTemporaryDir scratch;
        const QString png = renderPng(dpi, scratch.filePath(QStringLiteral("page")));
        const QString out =
            run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
        QStringList result;
        for (const QString& line : out.split(u'\n'))
            if (!line.trimmed().isEmpty())
                result << line.trimmed();
        return result;
    }

    int imageCount() const
    {
        const QStringList rows = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_path})
                                     .split(u'\n', Qt::SkipEmptyParts);
        return std::max(0, int(rows.size()) - 2); // two header rows
    }

private:
    QString m_path;
};

// Where the needles are found in the lines, one after the other; the index of
// the first needle not found in order, or -1 when all are.
inline int firstOutOfOrder(const QStringList& lines, const QStringList& needles)
{
    int at = 0;
    for (int n = 0; n < needles.size(); ++n) {
        while (at < lines.size() && !lines[at].contains(needles[n]))
            ++at;
        if (at == lines.size())
            return n;
        ++at;
    }
    return -1;
}

} // namespace pdf_reader
