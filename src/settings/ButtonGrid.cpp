#include "ButtonGrid.h"

#include "SettingRead.h"
#include "Settings.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

bool landscape(QSettings& preset)
{
    SettingsGroup group(preset, QStringLiteral("Global"));
    return readBool(preset, Setting::globalLandscape);
}

bool landscape()
{
    return landscape(*presetSettings);
}

} // namespace

bool presetLandscape()
{
    return landscape();
}

bool presetLandscape(QSettings& preset)
{
    return landscape(preset);
}

// A grid needs at least one column to number its buttons. A preset with
// columns 0, negative or not a number would otherwise divide by zero on the
// first datagram; such a grid has no buttons, so every button gets the suffix
// "0x0" (a group no preset defines: rows and columns count from 1) and every
// suffix names button 0, which is outside every grid.
//
// The arithmetic is done in 64 bits so that no button number or suffix, however
// large, overflows; a suffix whose number does not fit an int names button 0.
QString buttonGroupName(int button, int columns)
{
    return buttonGroupName(button, columns, columns >= 1 && landscape());
}

QString buttonGroupName(QSettings& preset, int button, int columns)
{
    return buttonGroupName(button, columns, columns >= 1 && landscape(preset));
}

QString buttonGroupName(int button, int columns, bool landscape)
{
    if (columns < 1)
        return QStringLiteral("0x0");

    const qint64 index = qint64(button) - 1;
    const qint64 row = index / columns;          // truncates toward zero
    const qint64 column = index - row * columns; // so it has the sign of index

    const QString x = QStringLiteral("x");
    if (landscape)
        return QString::number(row + 1) + x + QString::number(column + 1);
    return QString::number(column + 1) + x + QString::number(row + 1);
}

// A suffix without a lower-case "x" (empty text included) names button 0,
// which is outside every grid.
int buttonFromGroupName(const QString& suffix, int columns)
{
    return buttonFromGroupName(suffix, columns, columns >= 1 && landscape());
}

int buttonFromGroupName(const QString& suffix, int columns, bool landscape)
{
    if (columns < 1)
        return 0;

    const QStringList parts = suffix.split(QLatin1Char('x'));
    if (parts.size() < 2)
        return 0;

    const qint64 first = parts.at(0).toInt(nullptr, 10);
    const qint64 second = parts.at(1).toInt(nullptr, 10);

    const qint64 button = landscape ? (first - 1) * columns + second : (second - 1) * columns + first;
    if (button < std::numeric_limits<int>::min() || button > std::numeric_limits<int>::max())
        return 0;
    return int(button);
}

int buttonOfGroup(const QString& group, int columns, bool landscape)
{
    const QString prefix = QStringLiteral("button");
    if (!group.startsWith(prefix))
        return 0;
    const QString suffix = group.mid(prefix.size());
    const int button = buttonFromGroupName(suffix, columns, landscape);
    return button >= 1 && buttonGroupName(button, columns, landscape) == suffix ? button : 0;
}

std::vector<int> buttonsWithGroups(qint64 buttons, int columns)
{
    return buttonsWithGroups(*presetSettings, buttons, columns);
}

std::vector<int> buttonsWithGroups(QSettings& preset, qint64 buttons, int columns)
{
    std::vector<int> found;
    if (buttons < 1 || columns < 1)
        return found;
    const bool turned = landscape(preset);
    for (const QString& group : preset.childGroups()) {
        const int button = buttonOfGroup(group, columns, turned);
        if (button >= 1 && button <= buttons)
            found.push_back(button);
    }
    std::sort(found.begin(), found.end());
    return found;
}
