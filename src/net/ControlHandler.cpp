/*
 * Carries out what controllers ask for: a datagram is decoded and its command picks the method
 * that does the work. Pads and presets go to buttons_, recording goes to the sound functions, and
 * pad and tempo changes are announced by signals. Tempo comes from the Link session when there is
 * one and from the server's own timeline otherwise; the flag in TempoState tells which. Learning
 * is a round trip: learn() hands the button to the function set by setLearner(), and learned()
 * announces a result.
 */
#include "ControlHandler.h"

#include "ConsoleLog.h"
#include "ControlDatagram.h"
#include "LaunchQuantize.h"
#include "LinkSession.h"
#include "LogEscape.h"
#include "QSoundButtons.h"
#include "RecordSettings.h"
#include "SoundBank.h"
#include "SoundRecording.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

ControlHandler::ControlHandler(QSoundButtons* buttons, QObject* parent)
    : QObject(parent)
    , buttons_(buttons)
{
    // The session of the run outlives its handler.
    if (linkSession)
        connect(linkSession, &LinkSession::changed, this, [this](int peers, double tempo) {
            emit tempoChanged(TempoState{tempo, peers, true});
        });
}

// The sender comes as a function so that its text is made only for hello and bye, which log it; a
// pad press does not pay for it.
void ControlHandler::handleDatagram(const QByteArray& bytes, const std::function<QString()>& sender)
{
    const ControlDatagram datagram = parseControlDatagram(bytes);
    switch (static_cast<ControlCommand>(datagram.command)) {
    case ControlCommand::Press:
        press(datagram.value);
        break;
    case ControlCommand::PressWithVelocity:
        press(datagram.value, datagram.velocity);
        break;
    case ControlCommand::Release:
        release(datagram.value);
        break;
    case ControlCommand::Hello:
        hello(sender());
        break;
    case ControlCommand::Bye:
        bye(sender());
        break;
    case ControlCommand::PresetChange:
        presetChange(datagram.name);
        break;
    case ControlCommand::Record:
        // 1 and 0 only: any other value is no request a controller makes.
        if (datagram.value <= 1)
            record(datagram.value == 1);
        break;
    default:
        break;
    }
}

void ControlHandler::press(int button, int velocity)
{
    buttons_->play(button, clampVelocity(velocity));
    emit padPressed(button);
    static const QMetaMethod waiting = QMetaMethod::fromSignal(&ControlHandler::padWaiting);
    if (isSignalConnected(waiting)) {
        // Asked after play(), so that the launch just requested can count. A start of 0 or a rate
        // that is not positive announces no wait.
        const std::uint64_t start = soundStartClock(button);
        const int rate = soundOutputRate();
        // The start frame is mixed, then waits out the output's buffer
        // like every frame, before it is heard.
        if (start != 0 && rate > 0) {
            // Converted to double before subtracting: a start already passed would wrap around in
            // unsigned arithmetic, while here it comes out negative and max() can make it 0. At
            // 48000 Hz, a start 24000 frames ahead with 1024 frames of latency gives 25024 frames,
            // announced as 521 ms.
            const double frames = double(start) - double(soundDspClock()) + double(soundOutputLatency());
            emit padWaiting(button, int(std::llround(std::max(frames, 0.0) * 1000.0 / rate)));
        }
    }
}

void ControlHandler::release(int button)
{
    buttons_->stop(button);
    emit padReleased(button);
}

void ControlHandler::hello(const QString& sender)
{
    logMessage("Client from " + sender + " said 'hello'!", true);
}

void ControlHandler::bye(const QString& sender)
{
    logMessage("Client from " + sender + " said 'bye'!", true);
}

void ControlHandler::record(bool on)
{
    if (on)
        soundRecordStart(recordFolder(), recordFormat());
    else
        soundRecordStop();
}

TempoState ControlHandler::tempo() const
{
    if (linkSession)
        return TempoState{linkSession->tempo(), int(linkSession->peers()), true};
    return TempoState{currentBeatTimeline().tempo, 0, false};
}

bool ControlHandler::setTempo(double tempo)
{
    // NaN compares false with both limits and would pass them, so finiteness is checked as well.
    if (!std::isfinite(tempo) || tempo < kMinTempo || tempo > kMaxTempo)
        return false;
    // Kept for the server's own timeline in a session too: a preset switch
    // that finds the session empty starts it again at this tempo.
    setOwnTempo(tempo);
    if (linkSession) {
        // The session says it, with its peers, through its own signal.
        linkSession->setTempo(tempo);
        return true;
    }
    logMessage("Tempo " + QString::number(tempo, 'f', 2) +
                   " until the server ends, for pads with quantize (tambrix.ini is left as it is)",
               true);
    emit tempoChanged(TempoState{tempo, 0, false});
    return true;
}

void ControlHandler::presetChange(const QString& name)
{
    logMessage("Recieved preset change request: " + escapeForLog(name), true);
    buttons_->changePreset(name);
}

void ControlHandler::learn(int button)
{
    // Without a learner, a nonzero button is answered at once with note -1 and the reason; button
    // 0 gets no answer.
    if (learner_)
        learner_(button);
    else if (button != 0)
        emit padLearned(button, -1, QStringLiteral("no MIDI input"));
}

void ControlHandler::setLearner(std::function<void(int)> learner)
{
    learner_ = std::move(learner);
}

void ControlHandler::learned(int button, int note, const QString& error)
{
    emit padLearned(button, note, error);
}
