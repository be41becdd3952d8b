/*
 * Looks a setting up in the environment first, then in a single kalmora.ini, reading both again on
 * each call.
 */
#include "platform/deployment_settings.h"

#include "platform/app_folders.h"

#include <QFileInfo>
#include <QSettings>

namespace {
QString iniPath()
{
    const QString beside = AppFolders::executableFolder() + QStringLiteral("/kalmora.ini");
    if (QFileInfo::exists(beside))
        return beside;
    return AppFolders::dataFolder() + QStringLiteral("/kalmora.ini");
}
}

QString DeploymentSettings::value(const QString& key)
{
    // The key sync_url becomes KALMORA_SYNC_URL; a variable set to nothing still hides the ini
    // value.
    const QByteArray env = "KALMORA_" + key.toUpper().toUtf8();
    if (qEnvironmentVariableIsSet(env.constData()))
        return qEnvironmentVariable(env.constData()).trimmed();
    const QString path = iniPath();
    if (!QFileInfo::exists(path))
        return {};
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(key).toString().trimmed();
}

QString DeploymentSettings::enrolSecret()
{
    // value() would derive KALMORA_ENROL_SECRET, which still applies when this longer name is
    // unset.
    if (qEnvironmentVariableIsSet("KALMORA_SYNC_ENROL_SECRET"))
        return qEnvironmentVariable("KALMORA_SYNC_ENROL_SECRET").trimmed();
    return value(QStringLiteral("enrol_secret"));
}
