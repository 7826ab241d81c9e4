#include "PresetLoading.h"

#include "ButtonGrid.h"
#include "ConsoleLog.h"
#include "GridLimit.h"
#include "HomeDirectory.h"
#include "ResultText.h"
#include "Settings.h"
#include "SoundBank.h"
#include "SoundSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <vector>

namespace {

FMOD_MODE loopBit(const QString& loop)
{
    if (loop == QLatin1String("off"))
        return FMOD_LOOP_OFF;
    if (loop == QLatin1String("on"))
        return FMOD_LOOP_NORMAL;
    if (loop == QLatin1String("bidi"))
        return FMOD_LOOP_BIDI;
    return FMOD_LOOP_OFF;
}

QString presetFolderPrefix()
{
    SettingsGroup group(*mainSettings, QStringLiteral("Preset"));
    return homeDirectory() + mainSettings->value(QStringLiteral("preset"), QString()).toString() + QDir::separator();
}

} // namespace

namespace {

// What a pad was loaded from, so that a reload decodes only what changed.
struct LoadedPad
{
    QString path;
    FMOD_MODE mode;
    QString note;
    qint64 size;
    qint64 modifiedMs;

    bool operator==(const LoadedPad& other) const
    {
        return path == other.path && mode == other.mode && note == other.note && size == other.size &&
               modifiedMs == other.modifiedMs;
    }
};

std::map<int, LoadedPad> loadedPads;

LoadedPad padRecord(const QString& path, FMOD_MODE mode, const QString& note)
{
    const QFileInfo file(path);
    return {path, mode, note, file.exists() ? file.size() : -1,
            file.exists() ? file.lastModified().toMSecsSinceEpoch() : -1};
}

// onlyChanged: a reload, which loads a pad again only when its sample, its
// loop mode or its note differ from what it was loaded with.
void loadSounds(int rows, int columns, bool onlyChanged)
{
    bool hardware;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("System"));
        hardware = mainSettings->value(QStringLiteral("hardware"), false).toBool();
    }
    const FMOD_MODE baseBits = hardware ? (FMOD_HARDWARE | FMOD_2D) : (FMOD_SOFTWARE | FMOD_2D);
    if (!onlyChanged)
        loadedPads.clear();

    // Only the pads the preset writes a group for can play: a button without
    // one has an empty action. So the walk goes over the groups there are,
    // in the buttons' order, and a big grid with a few pads costs no more
    // than a small one.
    const std::vector<int> buttons = buttonsWithGroups(gridButtonCount(rows, columns), columns);
    // First every play button's sample from the settings, then all of them
    // decoded at once, then loaded and logged one after another in the
    // buttons' order, as if each had been decoded in its turn.
    struct PadSample
    {
        int button;
        QString data;
        FMOD_MODE mode;
        QString note;
        bool expanded;
    };
    std::vector<PadSample> pads;
    for (const int button : buttons) {
        QString data;
        FMOD_MODE loop;
        QString note;
        {
            SettingsGroup group(*presetSettings, QStringLiteral("button") + buttonGroupName(button, columns));
            if (presetSettings->value(QStringLiteral("action"), QString()).toString() != QLatin1String("play"))
                continue;
            data = presetSettings->value(QStringLiteral("data"), QString()).toString();
            if (data.isEmpty())
                continue;
            loop = loopBit(presetSettings->value(QStringLiteral("loop"), QStringLiteral("off")).toString());
            note = presetSettings->value(QStringLiteral("note"), QStringLiteral("C-5")).toString();
        }

        // Keywords first, so that a keyword's value may itself start with "!".
        const bool expanded = expandKeywords(data);
        data.replace(QLatin1Char('!'), presetFolderPrefix());
        const LoadedPad record = padRecord(expanded ? data : QString(), loop | baseBits, note);
        if (onlyChanged) {
            const auto before = loadedPads.find(button);
            if (before != loadedPads.end() && before->second == record)
                continue;
        }
        loadedPads[button] = record;
        pads.push_back(PadSample{button, data, loop | baseBits, note, expanded});
    }

    std::vector<SoundPreload::File> files;
    for (const PadSample& pad : pads)
        if (pad.expanded)
            files.push_back(SoundPreload::File{pad.data, pad.mode});
    const SoundPreload preload(files);

    for (const PadSample& pad : pads) {
        if (!pad.expanded)
            logMessage(QStringLiteral("Keyword expansion of button=") + buttonGroupName(pad.button, columns) +
                       QStringLiteral(" data=") + pad.data + QStringLiteral(" gives a path longer than ") +
                       QString::number(kMaxExpandedLength) + QStringLiteral(" characters"));

        // No file has a name that long, so such a sample is reported as not
        // found; the empty path says so without handing the text to the kernel.
        soundLoad(pad.button, pad.expanded ? pad.data : QString(), pad.mode, pad.note);
        const FMOD_RESULT loadResult = fmodResult;
        // Written after the load, so that an engine error line comes first.
        logMessage(QStringLiteral("Pre-loading sound: button=") + buttonGroupName(pad.button, columns) +
                   QStringLiteral(" data=") + pad.data + QStringLiteral(" note=") + pad.note);
        // The engine's line above names no file; this one ties the reason to
        // the pad and the path, after the line that names them.
        if (loadResult != FMOD_OK)
            logMessage(QStringLiteral("Error: button=") + buttonGroupName(pad.button, columns) +
                       QStringLiteral(" has no sound: '") + pad.data + QStringLiteral("' could not be loaded: ") +
                       QString::fromUtf8(fmodResultText(loadResult)).trimmed() +
                       QStringLiteral(" (the pad stays silent)"));
    }
}

} // namespace

void preloadSounds(int rows, int columns)
{
    loadSounds(rows, columns, false);
}

void reloadChangedSounds(int rows, int columns)
{
    loadSounds(rows, columns, true);
}

QStringList loadedSamplePaths()
{
    QStringList paths;
    for (const auto& pad : loadedPads)
        if (!pad.second.path.isEmpty())
            paths << pad.second.path;
    return paths;
}

bool expandKeywords(QString& text)
{
    // The scan runs over the text as it came in; replacements go to a copy, so
    // a value put in is never itself scanned for keywords. A value may still
    // hold its own name (a=%a%%a%): each later mention of it then doubles the
    // result, so the length is checked before every replacement.
    QString result = text;
    bool inKeyword = false;
    QString name;
    for (const QChar c : text) {
        if (c == QLatin1Char('%')) {
            if (inKeyword) {
                // The empty keyword ("%%") never has a value; QSettings would
                // also warn about an empty key.
                QString value;
                if (!name.isEmpty()) {
                    SettingsGroup group(*presetSettings, QStringLiteral("Keyword"));
                    value = presetSettings->value(name, QString()).toString();
                }
                if (!value.isEmpty()) {
                    const QString reference = QLatin1Char('%') + name + QLatin1Char('%');
                    const qint64 grown =
                        result.size() + qint64(result.count(reference)) * (value.size() - reference.size());
                    if (grown > kMaxExpandedLength)
                        return false;
                    result.replace(reference, value);
                }
                inKeyword = false;
            } else {
                name.clear();
                inKeyword = true;
            }
        } else if (inKeyword) {
            name += c;
        }
    }
    text = result;
    return true;
}
