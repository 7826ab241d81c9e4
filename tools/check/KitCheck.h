#pragma once

#include "Finding.h"
#include "PadLayers.h"
#include "SettingsSchema.h"
#include "fmod.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <vector>

// Reads a home directory's settings the way the server does (the same
// QSettings reading, codec choice, grid addressing, keyword expansion, note
// table, MIDI list parser and sound creation) and collects every mistake it
// can see without playing.
class KitCheck
{
public:
    explicit KitCheck(const QString& home); // home ends with the separator

    // tambrix.ini; returns false when it is missing or unreadable.
    bool checkMain();
    // [Preset] preset of tambrix.ini, empty when there is none.
    QString currentPreset() const { return currentPreset_; }
    void checkPreset(const QString& name);

    const std::vector<Finding>& findings() const { return findings_; }
    const QStringList& filesChecked() const { return files_; }

private:
    struct Where
    {
        QString file, group, key;
    };

    void add(const Where& where, const QString& problem);
    void add(const Where& where, const QString& value, const QString& problem);
    void checkValue(const Where& where, SettingFile file, const QVariant& value);
    void checkUnknownKeys(const QString& file, const QString& group, const QStringList& keys, const QStringList& known,
                          const std::map<QString, QStringList>& elsewhere);
    void checkButton(const QString& file, const QString& group, int rows, int columns, bool useMidi,
                     const QString& presetFolder);
    void checkPlayPad(const QString& file, const QString& group, const QStringList& keys, const PadLayers& layers,
                      const std::vector<int>& unread, const QString& presetFolder);
    void checkGlobal(const QString& file, QSettings& settings, int rows, int columns);
    void checkKeywords(const QString& file, QSettings& settings);
    void checkSample(const Where& where, const QString& asWritten, const QString& presetFolder);
    void checkVelocityRanges(const QString& file, const QString& group, const PadLayers& layers);
    void checkStopList(const QString& file, const QString& group, const QString& data, int columns, qint64 buttons);
    void checkMidiPort();
    void checkSoundBuffer(QSettings& settings);
    void checkServerPorts(QSettings& settings);

    // Loads a sample as the server would and lets it go again.
    class SampleLoader
    {
    public:
        SampleLoader();
        ~SampleLoader();
        SampleLoader(const SampleLoader&) = delete;
        SampleLoader& operator=(const SampleLoader&) = delete;
        FMOD_RESULT load(const QString& path);

    private:
        FMOD_SYSTEM* system_ = nullptr;
    };

    QString home_;
    QString currentPreset_;
    QString midiApi_;
    unsigned int midiPort_ = 0;
    bool mainRead_ = false;
    std::vector<Finding> findings_;
    QStringList files_;
    SampleLoader sampleLoader_;
    std::map<QString, QString> decoded_; // sample path -> why it failed (empty: it decodes)
};
