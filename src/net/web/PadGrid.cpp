#include "PadGrid.h"

#include "ButtonGrid.h"
#include "EventModes.h"
#include "MidiPadMap.h"
#include "QSoundButtons.h"
#include "SettingRead.h"
#include "Settings.h"

#include <algorithm>

namespace {

bool landscapeOn()
{
    SettingsGroup group(*presetSettings, QStringLiteral("Global"));
    return readBool(*presetSettings, Setting::globalLandscape);
}

// The file name without folders (of either kind of separator) or extension;
// a leading "!" (the preset folder) is not part of the name.
QString sampleName(QString data)
{
    if (data.startsWith(QLatin1Char('!')))
        data.remove(0, 1);
    const int slash = std::max(data.lastIndexOf(QLatin1Char('/')), data.lastIndexOf(QLatin1Char('\\')));
    QString name = data.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

} // namespace

QString padLabel(const QString& label, const QString& action, const QString& data, const QString& midiplay,
                 bool midiMode)
{
    if (!label.trimmed().isEmpty())
        return label.trimmed();
    if (midiMode)
        return midiplay.section(QLatin1Char('|'), 0, 0).trimmed();
    if (action == QLatin1String("play"))
        return sampleName(data.trimmed());
    return action.trimmed();
}

namespace {

// What the pad's group (suffix as given) says of the cell; a pad without a
// group keeps the cell as it is, which is what its defaults give.
void readPadGroup(PadCell& cell, const QString& suffix, bool midiMode)
{
    QString label, action, data, midiplay, note;
    {
        SettingsGroup settings(*presetSettings, QStringLiteral("button") + suffix);
        if (presetSettings->childKeys().isEmpty())
            return;
        label = settingValue(*presetSettings, Setting::padLabel).toString();
        action = settingValue(*presetSettings, Setting::padAction).toString();
        data = settingValue(*presetSettings, Setting::padData).toString();
        midiplay = settingValue(*presetSettings, Setting::padMidiplay).toString();
        note = settingValue(*presetSettings, Setting::padNote).toString().trimmed();
    }
    if (!midiMode && action == QLatin1String("play") && !note.isEmpty() && note != QLatin1String("C-5"))
        cell.pitch = note;
    cell.empty = midiMode ? midiplay.trimmed().isEmpty() : action.trimmed().isEmpty();
    cell.label = padLabel(label, action, data, midiplay, midiMode);
}

} // namespace

PadGrid currentPadGrid(QSoundButtons& buttons)
{
    PadGrid grid;
    const int columns = std::clamp(buttons.columns, 0, kMaxSide);
    const int rows = std::clamp(buttons.rows, 0, kMaxSide);
    const bool landscape = landscapeOn();
    const bool midiMode = buttonEvent::midiMode();
    grid.across = landscape ? rows : columns;
    grid.down = landscape ? columns : rows;
    grid.columns = buttons.columns;
    grid.buttonRows = buttons.rows;
    grid.landscape = landscape;
    grid.midiMode = midiMode;

    // Only the groups of the cells shown are looked up, each by its name: a
    // preset of tens of thousands of groups costs no more than one that
    // fills the page, and a cell without a group only the look that finds
    // it has no keys.
    for (int y = 0; y < grid.down; ++y) {
        QVector<PadCell> line;
        line.reserve(grid.across);
        for (int x = 0; x < grid.across; ++x) {
            // Buttons are numbered row by row of columns wide; landscape
            // turns the grid, so a screen row is then a column of numbers.
            const int row = landscape ? x : y;
            const int column = landscape ? y : x;
            PadCell cell;
            cell.button = row * buttons.columns + column + 1;
            // The default map gives a note to pads without a group too.
            if (currentMidiPadMap)
                cell.note = currentMidiPadMap->noteOf(cell.button);
            readPadGroup(cell, buttonGroupName(cell.button, buttons.columns, landscape), midiMode);
            line << cell;
        }
        grid.rows << line;
    }
    return grid;
}

bool rereadPadCells(PadGrid& grid, QSoundButtons& buttons, const std::set<QString>& groups, std::vector<bool>& changed)
{
    const bool landscape = landscapeOn();
    const bool midiMode = buttonEvent::midiMode();
    if (grid.columns != buttons.columns || grid.buttonRows != buttons.rows || grid.landscape != landscape ||
        grid.midiMode != midiMode || grid.columns < 1)
        return false;
    changed.assign(std::size_t(grid.across) * std::size_t(grid.down), false);
    for (const QString& group : groups) {
        // Only the group a cell reads: no other spelling of its name.
        const int button = buttonOfGroup(group, grid.columns, landscape);
        if (button < 1)
            continue;
        const int row = (button - 1) / grid.columns;
        const int column = (button - 1) % grid.columns;
        const int x = landscape ? row : column;
        const int y = landscape ? column : row;
        if (x >= grid.across || y >= grid.down)
            continue;
        PadCell& cell = grid.rows[y][x];
        const int note = cell.note;
        cell = PadCell();
        cell.button = button;
        cell.note = note;
        readPadGroup(cell, buttonGroupName(button, grid.columns, landscape), midiMode);
        changed[std::size_t(y) * std::size_t(grid.across) + std::size_t(x)] = true;
    }
    for (int y = 0; y < grid.down; ++y)
        for (int x = 0; x < grid.across; ++x) {
            PadCell& cell = grid.rows[y][x];
            const int note = currentMidiPadMap ? currentMidiPadMap->noteOf(cell.button) : -1;
            if (note != cell.note) {
                cell.note = note;
                changed[std::size_t(y) * std::size_t(grid.across) + std::size_t(x)] = true;
            }
        }
    return true;
}
