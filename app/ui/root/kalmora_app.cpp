#include "ui/root/kalmora_app.h"

#include "ui/printing/system_print_dialog.h"
#include "ui/theme/theme.h"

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

    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(QStringLiteral("Kalmora"));
    // Numbers and dates are formatted the en_US way; the interface is Spanish.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    auto* qtTexts = new QTranslator(app);
    if (qtTexts->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    Theme::apply(*app);
    SystemPrintDialog::install();
}
