#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <set>

// A preset file cut into its sections as written, so that a reload of a big
// preset reads again only the pad groups whose text changed. Each
// "[buttonNxM]" section is kept by its name (all sections of one name
// together); everything else (keys before any group, [Global], [Keyword],
// ...) together in `others`, since a change there may concern every pad.
struct PresetSections
{
    QByteArray others;
    std::map<QString, QByteArray> buttons;
};

// Nothing when the file cannot be cut safely: a line that ends in a
// backslash may carry on into the next one, which would then not be a
// header even if it looks like one.
std::optional<PresetSections> cutIntoSections(const QByteArray& bytes);

// The pad groups ("buttonNxM") whose text differs between the two (changed,
// new or gone); nothing when something besides the pad groups changed.
std::optional<std::set<QString>> changedButtonGroups(const PresetSections& before, const PresetSections& after);

// The bytes of a settings file, read without blocking on anything that is not
// a regular file and at most the size a settings file may have; nothing when
// it cannot be read.
std::optional<QByteArray> readSettingsBytes(const QString& path);
