/*
 * Gives empty text both without main settings and for a blank value.
 */
#include "ServerAddress.h"

#include "SettingRead.h"
#include "Settings.h"

QString serverAddressSetting()
{
    if (mainSettings == nullptr)
        return QString();
    SettingsGroup group(*mainSettings, "Server");
    return readText(*mainSettings, Setting::serverAddress).trimmed();
}
