#include "ServerAddress.h"

#include "Settings.h"

QString serverAddressSetting()
{
    if (mainSettings == nullptr)
        return QString();
    SettingsGroup group(*mainSettings, "Server");
    return mainSettings->value("address", QString()).toString().trimmed();
}
