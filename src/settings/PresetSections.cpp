/*
 * Cuts a preset file's raw bytes into the text of its pad groups and everything else, and compares
 * two such cuts to tell which pad groups differ. The bytes are kept once and each group is
 * recorded as offsets into them, so a group has meaning only together with the PresetSections it
 * came from. The comparison walks both group lists in step and turns to maps by name when their
 * order differs. Where a cut or a comparison by group is not possible the result is nothing, which
 * makes PresetReload read every pad again.
 */
#include "PresetSections.h"

#include "SettingsFileCheck.h"

#include <QFile>

#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "[button" digits "x" digits "]", nothing around it: the plain form of a
// pad's group, which QSettings reads as written.
bool buttonHeader(const char* line, int length)
{
    constexpr int prefix = 7; // "[button"
    // The shortest header, "[button1x1]", has 11 characters: the prefix and four more. The length
    // is the whole line's, so a blank or carriage return around the brackets fails here and the
    // group counts as other text.
    if (length < prefix + 4 || std::memcmp(line, "[button", prefix) != 0 || line[length - 1] != ']')
        return false;
    int x = -1;
    for (int i = prefix; i < length - 1; ++i) {
        if (line[i] == 'x' && x < 0)
            x = i;
        else if (line[i] < '0' || line[i] > '9')
            return false;
    }
    // A digit must stand on each side of the x: in "[button1x12]" it is at 8, above 7 and below
    // 10. With no x, -1 fails.
    return x > prefix && x < length - 2;
}

QByteArray nameOf(const PresetSections& sections, const PresetSections::Group& group)
{
    // Nothing is copied: the name points into sections.text and is valid only while that text
    // lives, also as a key in byName.
    return QByteArray::fromRawData(sections.text.constData() + group.nameStart, group.nameLength);
}

bool sameName(const PresetSections& a, const PresetSections::Group& ga, const PresetSections& b,
              const PresetSections::Group& gb)
{
    return ga.nameLength == gb.nameLength &&
           std::memcmp(a.text.constData() + ga.nameStart, b.text.constData() + gb.nameStart,
                       std::size_t(ga.nameLength)) == 0;
}

bool sameText(const PresetSections& a, const PresetSections::Group& ga, const PresetSections& b,
              const PresetSections::Group& gb)
{
    return ga.length == gb.length &&
           std::memcmp(a.text.constData() + ga.start, b.text.constData() + gb.start, std::size_t(ga.length)) == 0;
}

// Every group's text by name, the parts of a group written twice together.
std::map<QByteArray, QByteArray> byName(const PresetSections& sections)
{
    std::map<QByteArray, QByteArray> groups;
    for (const PresetSections::Group& group : sections.groups)
        groups[nameOf(sections, group)].append(sections.text.constData() + group.start, group.length);
    return groups;
}

} // namespace

std::optional<PresetSections> cutIntoSections(const QByteArray& bytes)
{
    PresetSections sections;
    sections.text = bytes;
    const char* const data = bytes.constData();
    const int size = bytes.size();
    // Where the text that is not a pad group's began; -1 inside a pad group.
    int othersStart = 0;
    int start = 0;
    while (start < size) {
        const void* newline = std::memchr(data + start, '\n', std::size_t(size - start));
        const int end = newline ? int(static_cast<const char*>(newline) - data) : size;
        int last = end;
        while (last > start && (data[last - 1] == '\r' || data[last - 1] == ' ' || data[last - 1] == '\t'))
            --last;
        // A trailing backslash continues the value on the next line, where a "[" would not open a
        // group, so the file is not cut at all.
        if (last > start && data[last - 1] == '\\')
            return std::nullopt;
        int first = start;
        while (first < last && (data[first] == ' ' || data[first] == '\t'))
            ++first;
        if (first < last && data[first] == '[') {
            if (!sections.groups.empty() && othersStart < 0) {
                PresetSections::Group& open = sections.groups.back();
                open.length = start - open.start;
            } else if (othersStart >= 0) {
                sections.others.append(data + othersStart, start - othersStart);
            }
            // A header ending the file without a newline would put its body one past the end;
            // clamped, the body is empty.
            const int body = end + 1 > size ? size : end + 1;
            if (buttonHeader(data + start, end - start)) {
                // The name leaves out both brackets. The length stays 0 until the next header, or
                // the end of the file, closes the group.
                sections.groups.push_back(PresetSections::Group{start + 1, end - start - 2, body, 0});
                othersStart = -1;
            } else {
                othersStart = start;
            }
        }
        start = end + 1;
    }
    // othersStart is negative only after a group was pushed, so back() exists; empty input gives
    // no groups and empty others.
    if (othersStart >= 0)
        sections.others.append(data + othersStart, size - othersStart);
    else
        sections.groups.back().length = size - sections.groups.back().start;
    return sections;
}

std::optional<std::set<QString>> changedButtonGroups(const PresetSections& before, const PresetSections& after)
{
    if (before.others != after.others)
        return std::nullopt;
    return changedPadGroups(before, after);
}

std::set<QString> changedPadGroups(const PresetSections& before, const PresetSections& after)
{
    std::set<QString> changed;
    // Saved by a program, the groups come in the same order: compared side
    // by side, without building anything.
    bool sameOrder = before.groups.size() == after.groups.size();
    for (std::size_t i = 0; sameOrder && i < after.groups.size(); ++i) {
        const PresetSections::Group& b = before.groups[i];
        const PresetSections::Group& a = after.groups[i];
        if (!sameName(before, b, after, a))
            sameOrder = false;
        else if (!sameText(before, b, after, a))
            changed.insert(QString::fromLatin1(nameOf(after, a)));
    }
    if (sameOrder)
        return changed;
    // The walk stopped part way, so its findings are dropped and the maps decide alone.
    changed.clear();
    const std::map<QByteArray, QByteArray> was = byName(before);
    const std::map<QByteArray, QByteArray> now = byName(after);
    for (const auto& group : now) {
        const auto old = was.find(group.first);
        if (old == was.end() || old->second != group.second)
            changed.insert(QString::fromLatin1(group.first));
    }
    for (const auto& group : was)
        if (!now.count(group.first))
            changed.insert(QString::fromLatin1(group.first));
    return changed;
}

std::optional<QByteArray> readSettingsBytes(const QString& path)
{
    // Opened without blocking and looked at again once open: a file swapped
    // for a FIFO since it was checked must not hold the loop.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    // Asks the open descriptor, not the path, so the file checked is the one read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // From here the QFile closes the descriptor; if this fails, it must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.read(kMaxSettingsFileBytes);
}
