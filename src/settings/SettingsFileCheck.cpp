#include "SettingsFileCheck.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    { }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether the text, once its escapes are undone the way the ini reader undoes
// them, holds "@Variant(" that is not the "@@" of an escaped text. Erring on
// the side of finding one: quotes are dropped, an escape the reader does not
// know stands for its letter, and a backslash at a line end joins the lines.
bool holdsVariantValue(const QByteArray& text)
{
    static const char marker[] = "@Variant(";
    constexpr int markerLength = sizeof marker - 1;
    // The last characters produced, enough to see the marker and the "@"
    // before it.
    char recent[markerLength + 1] = {};
    const auto produce = [&recent](char c) {
        std::memmove(recent, recent + 1, markerLength);
        recent[markerLength] = c;
        return std::memcmp(recent + 1, marker, markerLength) == 0 && recent[0] != '@';
    };

    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        char c = text.at(i);
        if (c == '"')
            continue;
        if (c == '\\' && i + 1 < size) {
            const char next = text.at(++i);
            if (next == '\n' || next == '\r') {
                if (next == '\r' && i + 1 < size && text.at(i + 1) == '\n')
                    ++i;
                continue;
            }
            if (next == 'x') {
                unsigned value = 0;
                while (i + 1 < size && hexDigit(text.at(i + 1)) >= 0)
                    value = (value << 4 | unsigned(hexDigit(text.at(++i)))) & 0xFFFFu;
                c = char(value);
            } else if (isOctal(next)) {
                unsigned value = unsigned(next - '0');
                while (i + 1 < size && isOctal(text.at(i + 1)))
                    value = (value << 3 | unsigned(text.at(++i) - '0')) & 0xFFFFu;
                c = char(value);
            } else {
                c = next;
            }
        }
        if (produce(c))
            return true;
    }
    return false;
}

} // namespace

QString settingsFileProblem(const QString& path)
{
    QByteArray bytes;
    return settingsFileProblem(path, bytes);
}

QString settingsFileProblem(const QString& path, QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) != 0) {
        // A file that vanished between the caller's look and this one.
        if (errno == ENOENT)
            return QStringLiteral("it does not exist");
        return QStringLiteral("it cannot be read (") + QString::fromLocal8Bit(std::strerror(errno)) +
               QStringLiteral(")");
    }
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("it is a directory");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a regular file");
    // O_NONBLOCK: a file swapped for a FIFO after the look above must not
    // block the open; the second look then turns it away.
    Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return QStringLiteral("it cannot be read (") + QString::fromLocal8Bit(std::strerror(errno)) +
               QStringLiteral(")");
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return QStringLiteral("it is not a regular file");
    if (status.st_size > kMaxSettingsFileBytes)
        return QStringLiteral("it is larger than ") + QString::number(kMaxSettingsFileBytes / (1024 * 1024)) +
               QStringLiteral(" MiB");

    // Read to the end, but never past the limit, whatever the size said.
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QStringLiteral("it cannot be read (") + QString::fromLocal8Bit(std::strerror(errno)) +
                   QStringLiteral(")");
        if (got == 0)
            break;
        if (text.size() + got > kMaxSettingsFileBytes)
            return QStringLiteral("it is larger than ") + QString::number(kMaxSettingsFileBytes / (1024 * 1024)) +
                   QStringLiteral(" MiB");
        text.append(buffer, int(got));
    }
    if (holdsVariantValue(text))
        return QStringLiteral("it holds a value in QSettings' @Variant form, which no setting uses");
    bytes = std::move(text);
    return QString();
}
