#pragma once

#include "Velocity.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSoundButtons;

// The tempo that pads with quantize start on: the Link session's (link, with
// its peers) or, with Link off, the server's own timeline's (no peers).
struct TempoState
{
    double tempo = 0.0;
    int peers = 0;
    bool link = false;
};

// What a control command does, whichever way it came in: a UDP datagram, a
// WebSocket message from the pad page or an OSC message. Each way in hands
// its bytes or commands here, so a pad behaves the same and writes the same
// lines whoever hit it. Lives on the event-loop thread.
class ControlHandler : public QObject
{
    Q_OBJECT

public:
    explicit ControlHandler(QSoundButtons* buttons, QObject* parent = nullptr);

    // One control datagram, as the UDP protocol defines it. sender describes
    // where it came from for the hello and bye lines ("::ffff:1.2.3.4:5000");
    // it is asked only for those, so a press costs no text.
    void handleDatagram(const QByteArray& bytes, const std::function<QString()>& sender);

    // velocity: 1 to 127; a number outside is brought into that range.
    void press(int button, int velocity = kFullVelocity);
    void release(int button);
    void hello(const QString& sender);
    void bye(const QString& sender);
    // The name is shown escaped but handed on exactly as received, through
    // the same checks whatever sent it.
    void presetChange(const QString& name);
    // Starts (on) or ends a recording of what the server plays.
    void record(bool on);

    // The tempo now, and a new one: in a Link session every peer follows it;
    // with Link off the server's own timeline takes it until the server ends
    // (tambrix.ini is not written). False, and nothing changes, for a tempo
    // that is not a number from kMinTempo to kMaxTempo.
    TempoState tempo() const;
    bool setTempo(double tempo);

    // MIDI learn, asked for by a page: the next note-on of the MIDI input
    // becomes button's midinote in preset.ini instead of playing; button 0
    // cancels. Answered by padLearned, at once when no MIDI input is open.
    void learn(int button);
    // Takes the learn requests while a MIDI input is open; empty for none.
    void setLearner(std::function<void(int button)> learner);
    // What the learner says when a learn has ended: the note stored (-1 for
    // none) or why nothing was.
    void learned(int button, int note, const QString& error);

signals:
    // After the press or release has been handled, for everyone who shows
    // the pads' state (the pad page); a press at any velocity is a press.
    void padPressed(int button);
    void padReleased(int button);
    // A learn has ended: note is the pad's new MIDI note, or -1 with error
    // saying why there is none.
    void padLearned(int button, int note, const QString& error);
    // A press whose sound waits for the next boundary of its quantize grid:
    // it is heard in about `milliseconds`. Looked for only while this is
    // connected.
    void padWaiting(int button, int milliseconds);
    // The tempo or the number of Link peers changed, whoever changed it.
    void tempoChanged(const TempoState& state);

private:
    QSoundButtons* buttons_; // not owned
    std::function<void(int)> learner_;
};
