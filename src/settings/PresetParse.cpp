#include "PresetParse.h"

#include "GridLimit.h"
#include "Settings.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <utility>

namespace {

// The bytes in a file of their own, under a name no copy of this process had
// before: QSettings keeps what it read of a path for a later object on the
// same path, which must never take that for the file.
QString writeCopy(const QByteArray& bytes, QString& problem)
{
    static std::atomic<unsigned> copies{0};
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tambrix-preset-") + QString::number(++copies) +
                        QStringLiteral("-XXXXXX.ini"));
    copy.setAutoRemove(false);
    if (!copy.open()) {
        problem =
            QStringLiteral("no copy of it can be written to read it from (") + copy.errorString() + QStringLiteral(")");
        return QString();
    }
    QString path = copy.fileName();
    if (copy.write(bytes) != bytes.size() || !copy.flush()) {
        problem =
            QStringLiteral("no copy of it can be written to read it from (") + copy.errorString() + QStringLiteral(")");
        copy.close();
        QFile::remove(path);
        return QString();
    }
    copy.close();
    return path;
}

ParsedPreset parse(const QString& path, const std::optional<PresetSections>& before, bool keepSame,
                   const PresetPadReader& readPads, QThread* home)
{
    ParsedPreset parsed;
    QByteArray bytes;
    parsed.problem = settingsFileProblem(path, bytes);
    if (!parsed.problem.isEmpty())
        return parsed;
    if (bytes.isEmpty()) {
        parsed.empty = true;
        return parsed;
    }
    if (keepSame && before && before->text == bytes) {
        parsed.unchanged = true;
        parsed.sections = before;
        parsed.changedGroups.emplace();
        parsed.changedPadGroups.emplace();
        return parsed;
    }
    parsed.sections = cutIntoSections(bytes);
    if (before && parsed.sections) {
        parsed.changedGroups = changedButtonGroups(*before, *parsed.sections);
        parsed.changedPadGroups = changedPadGroups(*before, *parsed.sections);
    }
    const QString copy = writeCopy(bytes, parsed.problem);
    if (copy.isEmpty())
        return parsed;
    // Read from a path of its own because QSettings shares what it has read
    // of a path among all its objects on it, under a lock: a parse of the
    // preset file itself would hold presetSettings' reads for as long as it
    // takes, and hand them the new values half-way.
    auto settings = openPresetSettingsFile(copy);
    // Every section decoded here: the first look at the groups (the pad
    // page's grid, a walk over the pads) would otherwise decode them all on
    // the event loop. Then the copy goes, so that no stop of the server can
    // leave it behind: the settings hold all of it, and nothing syncs them.
    settings->childGroups();
    QFile::remove(copy);
    parsed.grid = readPresetGrid(*settings);
    // Both walk every group of a big preset, which the event loop would
    // otherwise do after the file is taken in, deaf meanwhile.
    if (!parsed.changedGroups && gridSizeProblem(parsed.grid.rows, parsed.grid.columns).isEmpty()) {
        if (readPads)
            parsed.padsAhead = readPads(*settings, parsed.grid.rows, parsed.grid.columns);
        parsed.midiMap =
            std::make_unique<MidiPadMapRead>(MidiPadMap::read(*settings, parsed.grid.rows, parsed.grid.columns));
    }
    settings->moveToThread(home);
    parsed.settings = std::move(settings);
    return parsed;
}

} // namespace

PresetParse::PresetParse(const QString& path, std::optional<PresetSections> before, bool keepSame,
                         PresetPadReader readPads, std::function<void()> parsed)
{
    QThread* const home = QThread::currentThread();
    worker_ = std::thread([this, path, before = std::move(before), keepSame, readPads = std::move(readPads),
                           parsed = std::move(parsed), home] {
        result_ = parse(path, before, keepSame, readPads, home);
        // Posted to the event loop; dropped with context_ when this goes
        // first (it waits for the worker, so result_ is never written after).
        QMetaObject::invokeMethod(
            &context_, [parsed] { parsed(); }, Qt::QueuedConnection);
    });
}

PresetParse::~PresetParse()
{
    if (worker_.joinable())
        worker_.join();
}
