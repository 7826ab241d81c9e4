#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <set>
#include <vector>

// A preset file cut into its sections as written, so that a reload of a big
// preset reads again only the pad groups whose text changed. Each plain
// "[buttonNxM]" section is kept as a place in the file's text, in the
// file's order; everything else (keys before any group, [Global],
// [Keyword], ...) together in `others`, since a change there may concern
// every pad.
struct PresetSections
{
    struct Group
    {
        int nameStart; // "buttonNxM", without the brackets
        int nameLength;
        int start; // its lines after the header
        int length;
    };
    QByteArray text;
    QByteArray others;
    std::vector<Group> groups;
};

// Nothing when the file cannot be cut safely: a line that ends in a
// backslash may carry on into the next one, which would then not be a
// header even if it looks like one.
std::optional<PresetSections> cutIntoSections(const QByteArray& bytes);

// The pad groups ("buttonNxM") whose text differs between the two (changed,
// new or gone); nothing when something besides the pad groups changed.
std::optional<std::set<QString>> changedButtonGroups(const PresetSections& before, const PresetSections& after);
// The same whatever changed besides: the pad groups alone compared.
std::set<QString> changedPadGroups(const PresetSections& before, const PresetSections& after);

// The bytes of a settings file, read without blocking on anything that is not
// a regular file and at most the size a settings file may have; nothing when
// it cannot be read.
std::optional<QByteArray> readSettingsBytes(const QString& path);
