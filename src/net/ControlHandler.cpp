#include "ControlHandler.h"

#include "ConsoleLog.h"
#include "ControlDatagram.h"
#include "LogEscape.h"
#include "QSoundButtons.h"
#include "RecordSettings.h"
#include "SoundRecording.h"

ControlHandler::ControlHandler(QSoundButtons* buttons, QObject* parent)
    : QObject(parent)
    , buttons_(buttons)
{ }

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

void ControlHandler::presetChange(const QString& name)
{
    logMessage("Recieved preset change request: " + escapeForLog(name), true);
    buttons_->changePreset(name);
}

void ControlHandler::learn(int button)
{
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
