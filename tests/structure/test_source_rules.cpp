// Rules of the code the compiler cannot see: read from the sources
// themselves, so that breaking one fails the suite.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("KALMORA_TEST_SOURCE_DIR", QStringLiteral(KALMORA_SOURCE_DIR));
}

// The text of a source file without its comments and string literals, so
// that a rule matches code only. Line breaks stay, for line numbers.
QString codeOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QString code;
    code.reserve(text.size());
    enum { plain, line, block, string, character } mode = plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (mode) {
        case plain:
            if (c == u'/' && next == u'/') {
                mode = line;
                ++i;
            } else if (c == u'/' && next == u'*') {
                mode = block;
                ++i;
            } else if (c == u'"' && code.endsWith(u'R')) {
                // A raw string runs to its own closing delimiter.
                const qsizetype open = text.indexOf(u'(', i);
                const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
                const qsizetype end = open < 0 ? -1 : text.indexOf(close, open);
                const qsizetype last = end < 0 ? text.size() - 1 : end + close.size() - 1;
                code += QString(text.mid(i, last - i + 1).count(u'\n'), u'\n');
                i = last;
            } else if (c == u'"') {
                // An include keeps its name: it is what the layer rule reads.
                const qsizetype lineStart = code.lastIndexOf(u'\n') + 1;
                if (code.mid(lineStart).trimmed().startsWith(u'#'))
                    code += c;
                else {
                    mode = string;
                    code += QStringLiteral("\"\"");
                }
            } else if (c == u'\'') {
                mode = character;
            } else {
                code += c;
            }
            break;
        case line:
            if (c == u'\n') {
                mode = plain;
                code += c;
            }
            break;
        case block:
            if (c == u'\n')
                code += c;
            else if (c == u'*' && next == u'/') {
                mode = plain;
                ++i;
            }
            break;
        case string:
        case character:
            if (c == u'\\')
                ++i;
            else if ((mode == string && c == u'"') || (mode == character && c == u'\''))
                mode = plain;
            else if (c == u'\n')
                code += c;
            break;
        }
    }
    return code;
}

struct Source {
    QString relative; // to the source folder, with forward slashes
    QString code;
};

QList<Source> sourcesUnder(const QString& folder)
{
    const QDir root(sourceDir());
    QList<Source> list;
    QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        list.append({root.relativeFilePath(path), codeOf(path)});
    }
    std::sort(list.begin(), list.end(), [](const Source& a, const Source& b) { return a.relative < b.relative; });
    return list;
}

int lineOf(const QString& code, qsizetype position)
{
    return int(code.left(position).count(u'\n')) + 1;
}

// The headers of the widget modules (QMessageBox, qwidget.h, ...), less the
// few that the Gui module has as well (qaction.h and the like are kept there
// for old code).
QSet<QString> widgetHeaders()
{
    QSet<QString> gui;
    for (const QString& dir : QStringLiteral(KALMORA_GUI_HEADER_DIRS).split(u'|', Qt::SkipEmptyParts))
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            gui.insert(name);
    QSet<QString> widgets;
    for (const QString& dir : QStringLiteral(KALMORA_WIDGET_HEADER_DIRS).split(u'|', Qt::SkipEmptyParts))
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            if (!gui.contains(name))
                widgets.insert(name);
    return widgets;
}

} // namespace

class TestSourceRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(sourceDir() + QStringLiteral("/app/CMakeLists.txt")), qPrintable(sourceDir()));
    }

    // Only the interface layer (and the printing library it links) may see
    // widgets: a layer below it that includes a widget or print support
    // header, or reaches up into ui or printing, fails here.
    void layersBelowUiIncludeNoWidgets_data()
    {
        QTest::addColumn<QString>("layer");
        for (const char* layer : {"core", "platform", "data", "services", "state"})
            QTest::newRow(layer) << QString::fromLatin1(layer);
    }

    void layersBelowUiIncludeNoWidgets()
    {
        QFETCH(QString, layer);
        const QSet<QString> widgets = widgetHeaders();
        QVERIFY2(widgets.contains(QStringLiteral("QMessageBox")) && widgets.contains(QStringLiteral("QPrinter")),
                 "the widget headers were not found");
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^>\"]+)[>\"]"),
                                                QRegularExpression::MultilineOption);
        static const QStringList modules{QStringLiteral("QtWidgets"), QStringLiteral("QtPrintSupport"),
                                         QStringLiteral("QtOpenGLWidgets")};
        QStringList found;
        const QList<Source> sources = sourcesUnder(QStringLiteral("app/") + layer);
        QVERIFY(!sources.isEmpty());
        for (const Source& source : sources) {
            for (auto m = include.globalMatch(source.code); m.hasNext();) {
                const auto match = m.next();
                const QString name = match.captured(1);
                const QString module = name.section(u'/', 0, 0);
                const QString file = name.section(u'/', -1);
                const bool widget = modules.contains(module) || (name == file && widgets.contains(file)) ||
                                    (module.startsWith(u'Q') && name != file && widgets.contains(file));
                const bool above = module == QLatin1String("ui") || module == QLatin1String("printing");
                if (widget || above)
                    found << QStringLiteral("%1:%2: %3")
                                 .arg(source.relative)
                                 .arg(lineOf(source.code, match.capturedStart()))
                                 .arg(name);
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // A dialog awaited through its own signals leaves the waiting coroutine
    // suspended for ever when the dialog is destroyed first; openDialog()
    // answers Rejected then. And a nested event loop (exec()) is never used.
    void dialogsAreAwaitedThroughOpenDialog()
    {
        static const QRegularExpression dialogSignal(
            QStringLiteral(R"(\bqCoro\s*\((?:[^()]|\([^()]*\))*::(finished|accepted|rejected|done)\b)"));
        static const QRegularExpression nestedLoop(QStringLiteral(R"((\.|->)\s*exec\s*\(\s*\))"));
        QStringList found;
        for (const Source& source : sourcesUnder(QStringLiteral("app"))) {
            if (source.relative != QLatin1String("app/ui/widgets/confirm_dialog.cpp"))
                for (auto m = dialogSignal.globalMatch(source.code); m.hasNext();) {
                    const auto match = m.next();
                    found << QStringLiteral("%1:%2: awaits a dialog's signal; use openDialog()")
                                 .arg(source.relative)
                                 .arg(lineOf(source.code, match.capturedStart()));
                }
            for (auto m = nestedLoop.globalMatch(source.code); m.hasNext();) {
                const auto match = m.next();
                found << QStringLiteral("%1:%2: runs a nested event loop")
                             .arg(source.relative)
                             .arg(lineOf(source.code, match.capturedStart()));
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // Every question to the user looks the same: confirmDialog() (the
    // theme's dialog, awaited). The style's message boxes run a nested loop
    // of their own and look like no other dialog of the program.
    void confirmationsUseConfirmDialog()
    {
        static const QRegularExpression box(QStringLiteral(R"(\b(QMessageBox|QInputDialog)\b)"));
        QStringList found;
        for (const Source& source : sourcesUnder(QStringLiteral("app")))
            for (auto m = box.globalMatch(source.code); m.hasNext();) {
                const auto match = m.next();
                found << QStringLiteral("%1:%2: %3; use confirmDialog()")
                             .arg(source.relative)
                             .arg(lineOf(source.code, match.capturedStart()))
                             .arg(match.captured(1));
            }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestSourceRules)
#include "test_source_rules.moc"
