#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class QCoreApplication;
class PadPressCache;
struct PadQuantize;
struct PadPressKeys;

// The pad grid of one run: its size, the toggle states, and every operation
// that a pad event or a preset change needs.
class QSoundButtons : public QObject
{
    Q_OBJECT

public:
    // The grid uses nothing of the application it is given and keeps none of it.
    explicit QSoundButtons(QCoreApplication* application);
    ~QSoundButtons() override;

    int rows;
    int columns;
    std::map<int, bool> toggleStates;

    QString buttonGroupName(int button);
    int buttonFromGroupName(const QString& suffix);
    void preloadSounds();
    void changePreset(const QString& name);

    // A press at a velocity from 1 (softest) to 127 (full, what the slot
    // plays; a number outside is brought into that range). It picks the
    // pad's velocity layer.
    void play(int button, int velocity);

public slots:
    // A press at full velocity.
    void play(int button);
    void stop(int button);

private:
    // Ends the sound of a pad whose loop a release or a stop ends: at the next
    // boundary of its grid when the pad has quantizestop, else at once.
    void endLoop(int button, const QString& groupName, bool looping);
    void endLoop(int button, const PadQuantize& quantize, bool looping);
    void sendMidiList(const QString& list, const QString& prefix, bool developer);
    // What a press does, one function an action; keys name the pad in the
    // line a developer's press writes once the action is done.
    void playMidi(const QString& groupName, bool developer);
    void playSample(int button, int velocity, const PadPressKeys& keys);
    void stopListed(const PadPressKeys& keys);
    void stopEveryPad(const PadPressKeys& keys);
    // Of alternates (bit i for the pad's layer at index i), the index of the
    // one that plays this hit: the next in turn for the pad and its range, or
    // one at random.
    int pickAlternate(int button, std::uint32_t alternates, int rangeKey, bool random);

    // The next alternate of each pad and velocity range, in turn.
    std::map<std::pair<int, int>, unsigned> alternateTurns_;
    // What presses read of the preset, kept while it stays as it is.
    std::unique_ptr<PadPressCache> pressCache_;
};
