#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSoundButtons;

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

    void press(int button);
    void release(int button);
    void hello(const QString& sender);
    void bye(const QString& sender);
    // The name is shown escaped but handed on exactly as received, through
    // the same checks whatever sent it.
    void presetChange(const QString& name);
    // Starts (on) or ends a recording of what the server plays.
    void record(bool on);

signals:
    // After the press or release has been handled, for everyone who shows
    // the pads' state (the pad page).
    void padPressed(int button);
    void padReleased(int button);

private:
    QSoundButtons* buttons_; // not owned
};
