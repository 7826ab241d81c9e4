#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the caller's event loop until `done` holds or `milliseconds` pass: for
// tests whose sockets (a page's WebSocket, a MIDI input's notices) deliver
// through that loop. False when the time ran out.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
