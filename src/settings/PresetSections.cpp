#include "PresetSections.h"

#include "SettingsFileCheck.h"

#include <QFile>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "[button" digits "x" digits "]", nothing around it: the plain form of a
// pad's group, which QSettings reads as written.
bool buttonHeader(const QByteArray& line, QString& name)
{
    if (!line.startsWith("[button") || !line.endsWith(']'))
        return false;
    const QByteArray inner = line.mid(1, line.size() - 2);
    const int x = inner.indexOf('x', 6);
    if (x < 7 || x == inner.size() - 1)
        return false;
    for (int i = 6; i < inner.size(); ++i)
        if (i != x && (inner[i] < '0' || inner[i] > '9'))
            return false;
    name = QString::fromLatin1(inner);
    return true;
}

} // namespace

std::optional<PresetSections> cutIntoSections(const QByteArray& bytes)
{
    PresetSections sections;
    // Each section is taken whole once its end is found, not line by line: a
    // big preset has tens of thousands of them.
    QByteArray* current = &sections.others;
    int sectionStart = 0;
    const char* const data = bytes.constData();
    const int size = bytes.size();
    int start = 0;
    while (start < size) {
        const void* newline = std::memchr(data + start, '\n', std::size_t(size - start));
        const int end = newline ? int(static_cast<const char*>(newline) - data) : size;
        int last = end;
        while (last > start && (data[last - 1] == '\r' || data[last - 1] == ' ' || data[last - 1] == '\t'))
            --last;
        if (last > start && data[last - 1] == '\\')
            return std::nullopt;
        int first = start;
        while (first < last && (data[first] == ' ' || data[first] == '\t'))
            ++first;
        if (first < last && data[first] == '[') {
            current->append(data + sectionStart, start - sectionStart);
            QString name;
            const QByteArray header = QByteArray::fromRawData(data + start, end - start);
            if (buttonHeader(header, name)) {
                // The header is the section's name; its lines follow it.
                current = &sections.buttons[name];
                sectionStart = end + 1 > size ? size : end + 1;
            } else {
                current = &sections.others;
                sectionStart = start;
            }
        }
        start = end + 1;
    }
    if (sectionStart < size)
        current->append(data + sectionStart, size - sectionStart);
    return sections;
}

std::optional<std::set<QString>> changedButtonGroups(const PresetSections& before, const PresetSections& after)
{
    if (before.others != after.others)
        return std::nullopt;
    std::set<QString> changed;
    auto b = before.buttons.begin();
    auto a = after.buttons.begin();
    // Both maps are in the same order: one walk finds what is new, gone or changed.
    while (b != before.buttons.end() || a != after.buttons.end()) {
        if (a == after.buttons.end() || (b != before.buttons.end() && b->first < a->first)) {
            changed.insert(b->first);
            ++b;
        } else if (b == before.buttons.end() || a->first < b->first) {
            changed.insert(a->first);
            ++a;
        } else {
            if (a->second != b->second)
                changed.insert(a->first);
            ++a;
            ++b;
        }
    }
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
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.read(kMaxSettingsFileBytes);
}
