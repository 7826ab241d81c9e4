#pragma once

#include <QObject>
#include <QString>

#include <map>

class QCoreApplication;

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

    // A press at a velocity from 1 to 127 (127: full level, what play(int)
    // plays).
    void play(int button, int velocity);

public slots:
    void play(int button);
    void stop(int button);

private:
    void sendMidiList(const QString& list, const QString& prefix, bool developer);
};
