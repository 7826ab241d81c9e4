/*
 * Copies a tar archive entry by entry to disk through two libarchive handles, one reading and one
 * writing. Each entry's name, link target, type and declared size are checked before its header is
 * written, so a refused entry creates nothing, though earlier entries stay on disk. Data blocks
 * are then copied while a running total is held against the byte limit. Errors travel as returned
 * phrases, with empty text for success, and the handles and working folder are released by
 * destructors on each early return.
 */
#include "KitArchive.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

struct ReadCloser
{
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser
{
    void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive resolves entry and hard-link paths against the working folder;
// the unpacking runs inside the target folder, and the folder before it comes
// back on every path out.
class WorkingFolder
{
public:
    // The working folder belongs to the whole process, so other threads must not rely on relative
    // paths while an object of this class lives.
    explicit WorkingFolder(const QString& folder)
        : previous_(QDir::currentPath())
        , entered_(QDir::setCurrent(folder))
    { }
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    bool entered() const { return entered_; }

    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    // Declared before entered_ because members initialise in this order: the old folder must be
    // read before setCurrent changes it.
    QString previous_;
    bool entered_;
};

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString errorOf(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

QString sizeText(long long bytes)
{
    // Shifts drop the remainder: 2147483648 bytes gives "2 GiB", and anything under 1 GiB is shown
    // in whole MiB.
    return bytes >= (1LL << 30) ? QString::number(bytes >> 30) + QStringLiteral(" GiB")
                                : QString::number(bytes >> 20) + QStringLiteral(" MiB");
}

QString parentOf(const QString& path)
{
    // Keeps the trailing slash so that a link target can be appended directly: "kit/a.wav" gives
    // "kit/", and "a.wav" gives empty text.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Whether the bytes read back from their text are the same bytes.
bool isUtf8(const char* bytes)
{
    // An invalid byte decodes to U+FFFD, which encodes back as three different bytes, so the
    // comparison fails.
    const QByteArray raw(bytes);
    return QString::fromUtf8(raw).toUtf8() == raw;
}

} // namespace

bool staysInside(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    int depth = 0;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            --depth;
        else if (!part.isEmpty() && part != QLatin1String("."))
            ++depth;
        // Tested after every part, not just at the end: "a/../../b" runs 1, 0, -1 and is refused,
        // although its final depth would be 0 again.
        if (depth < 0)
            return false;
    }
    return true;
}

QString unpackKitArchive(const QString& archivePath, const QString& into, long long maxBytes)
{
    std::unique_ptr<archive, ReadCloser> in(archive_read_new());
    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    if (!in || !out)
        return QStringLiteral("out of memory");
    archive_read_support_filter_all(in.get());
    archive_read_support_format_tar(in.get());
    archive_read_support_format_gnutar(in.get());
    // A second guard at writing time, stricter in places: libarchive refuses any ".." here, even
    // in "a/../b", which staysInside accepts.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                                                  ARCHIVE_EXTRACT_NO_OVERWRITE);

    // Opened before the working folder changes, so a relative archivePath still refers to the
    // caller's folder.
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 65536) != ARCHIVE_OK)
        return QStringLiteral("is not a readable tar archive: ") + errorOf(in.get());

    WorkingFolder folder(into);
    if (!folder.entered())
        return QStringLiteral("cannot enter the unpacking folder ") + quoted(into);

    long long unpacked = 0;
    int entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings rank above this threshold and are let through; only worse results end the
        // unpacking.
        if (status < ARCHIVE_WARN)
            return QStringLiteral("is not a readable tar archive: ") + errorOf(in.get());
        if (++entries > kMaxArchiveEntries)
            return QStringLiteral("holds more than ") + QString::number(kMaxArchiveEntries) +
                   QStringLiteral(" entries");
        const char* rawName = archive_entry_pathname(entry);
        if (!rawName)
            return QStringLiteral("holds an entry without a name");
        // A name that is not UTF-8 is not the name it reads as: what is
        // checked would not be what lands, and the file could not be found
        // again by its text to be cleared away.
        const QString name = QString::fromUtf8(rawName);
        if (!isUtf8(rawName))
            return QStringLiteral("holds the entry ") + quoted(name) + QStringLiteral(", whose name is not UTF-8");
        if (!staysInside(name))
            return QStringLiteral("holds the entry ") + quoted(name) +
                   QStringLiteral(", which would land outside the kit's folder");

        // A hard link's target is named from the archive's top, so it is checked as it stands,
        // without the entry's own folder.
        const char* hardlink = archive_entry_hardlink(entry);
        if (hardlink && (!isUtf8(hardlink) || !staysInside(QString::fromUtf8(hardlink))))
            return QStringLiteral("holds the hard link ") + quoted(name) + QStringLiteral(" to ") +
                   quoted(QString::fromUtf8(hardlink)) + QStringLiteral(", outside the kit's folder");
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            const QString to = target ? QString::fromUtf8(target) : QString();
            // A symbolic link's target counts from the link's folder: "kit/x" to "../b.wav"
            // becomes "kit/../b.wav" and passes, while "../../b.wav" is refused. The leading slash
            // needs its own test, since the prefix would hide it.
            if (to.isEmpty() || !isUtf8(target) || to.startsWith(QLatin1Char('/')) || !staysInside(parentOf(name) + to))
                return QStringLiteral("holds the symbolic link ") + quoted(name) + QStringLiteral(" to ") + quoted(to) +
                       QStringLiteral(", outside the kit's folder");
        } else if (type != AE_IFREG && type != AE_IFDIR && !hardlink) {
            return QStringLiteral("holds ") + quoted(name) +
                   QStringLiteral(", which is neither a file nor a folder (a device, FIFO or socket)");
        }
        // Stops early on the declared size. Subtracting keeps the sum from overflowing, and
        // unpacked never exceeds maxBytes here.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maxBytes - unpacked)
            return QStringLiteral("unpacks to more than ") + sizeText(maxBytes);
        // Only what a kit needs: no owner, no set-user-id bits, plain modes.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);

        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return QStringLiteral("cannot unpack ") + quoted(name) + QStringLiteral(": ") + errorOf(out.get());
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(in.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                return QStringLiteral("breaks off in ") + quoted(name) + QStringLiteral(": ") + errorOf(in.get());
            unpacked += (long long)size;
            // The declared size may be absent, so real bytes are counted too. The offset is tested
            // separately because a sparse file can reach far with little data.
            if (unpacked > maxBytes || offset > maxBytes)
                return QStringLiteral("unpacks to more than ") + sizeText(maxBytes);
            if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                return QStringLiteral("cannot unpack ") + quoted(name) + QStringLiteral(": ") + errorOf(out.get());
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return QStringLiteral("cannot unpack ") + quoted(name) + QStringLiteral(": ") + errorOf(out.get());
    }
    // Closed explicitly while still inside the target folder, because libarchive leaves some work,
    // such as final folder modes, until now and its failure must be reported.
    if (archive_write_close(out.get()) < ARCHIVE_WARN)
        return QStringLiteral("cannot finish unpacking: ") + errorOf(out.get());
    return QString();
}
