#include "ui/root/kalmora_app.h"

#include "platform/technical_log.h"
#include "ui/printing/system_print_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/wheel_guard.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void KalmoraApp::configure()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    static bool configured = false;
    if (configured)
        return;
    configured = true;
    TechnicalLog::catchBackgroundFailures();

    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(QStringLiteral("Kalmora"));
    // Qt's own controls (date pickers, calendars, context menus) speak
    // Spanish (Peru). Amounts, quantities and dates keep the en_US format:
    // Money, Quantities and Dates name their locale and never follow this
    // default.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Peru));

    auto* qtTexts = new QTranslator(app);
    if (qtTexts->load(QLocale(QLocale::Spanish, QLocale::Peru), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    Theme::apply(*app);
    WheelGuard::install(*app);
    SystemPrintDialog::install();
}
