#include "LinkSession.h"

#include "ConsoleLog.h"
#include "OutputTimeFilter.h"
#include "fmod_tambrix.h"

#include <ableton/Link.hpp>

#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <cmath>

LinkSession* linkSession = nullptr;

struct LinkSession::Session
{
    explicit Session(double tempo)
        : link(tempo)
    { }
    ableton::Link link;

    // The audio thread's alone while it is given the beats.
    FMOD_SYSTEM* system = nullptr;
    double quantum = 4.0;
    OutputTimeFilter leaving;
};

LinkSession::LinkSession(double tempo)
    : session_(std::make_unique<Session>(tempo))
{
    // Link calls these on its own thread: they only ask the event loop to
    // look, which keeps the log in the order of what the server did.
    const auto tell = [this](auto) {
        QMetaObject::invokeMethod(
            this, [this] { report(); }, Qt::QueuedConnection);
    };
    session_->link.setNumPeersCallback(tell);
    session_->link.setTempoCallback(tell);
    session_->link.enable(true);
    report();
}

LinkSession::~LinkSession()
{
    if (linkSession == this)
        linkSession = nullptr;
    // The audio thread lets go of the session before it goes (a system
    // already closed answers with an invalid handle, and calls no more).
    driveBeats(nullptr, session_->quantum);
    // Leaves the session and stops Link's threads before the callbacks'
    // object goes.
    session_->link.enable(false);
    session_.reset();
}

double LinkSession::tempo() const
{
    return session_->link.captureAppSessionState().tempo();
}

std::size_t LinkSession::peers() const
{
    return session_->link.numPeers();
}

void LinkSession::setTempo(double tempo)
{
    ableton::Link::SessionState state = session_->link.captureAppSessionState();
    state.setTempo(tempo, session_->link.clock().micros());
    session_->link.commitAppSessionState(state);
    // Said at once, not when Link's thread comes round to it.
    report();
}

void LinkSession::report()
{
    const std::size_t peers = this->peers();
    const double tempo = this->tempo();
    // Tempi are shown to two decimals: a change below that is no news.
    if (peers == loggedPeers_ && std::abs(tempo - loggedTempo_) < 0.005)
        return;
    loggedPeers_ = peers;
    loggedTempo_ = tempo;
    logMessage(QStringLiteral("Link: ") + QString::number(peers) +
                   (peers == 1 ? QStringLiteral(" peer, tempo ") : QStringLiteral(" peers, tempo ")) +
                   QString::number(tempo, 'f', 2),
               true);
    emit changed(int(peers), tempo);
}

void LinkSession::driveBeats(FMOD_SYSTEM* system, double quantum)
{
    if (session_->system)
        FMOD_System_SetBeatClock(session_->system, nullptr, nullptr);
    session_->system = nullptr;
    if (!system || quantum <= 0.0)
        return;
    session_->quantum = quantum;
    session_->leaving = OutputTimeFilter{};
    if (FMOD_System_SetBeatClock(system, &LinkSession::beatsOfBlock, session_.get()) == FMOD_OK)
        session_->system = system;
}

FMOD_RESULT LinkSession::beatsOfBlock(void* self, const FMOD_TAMBRIX_BEATBLOCK* block, double* beat,
                                      double* endBeat) noexcept
{
    auto& session = *static_cast<Session*>(self);
    if (block->samplerate <= 0 || block->frames <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // The request this block is part of began `ahead` frames before it, and
    // was served now: Link's clock, read against the frames.
    session.leaving.serve(block->dspclock - block->ahead, block->samplerate, session.link.clock().micros().count());
    const double heardAfter = double(block->latency) * 1e6 / block->samplerate;
    const double first = session.leaving.timeOf(block->dspclock) + heardAfter;
    const double end = session.leaving.timeOf(block->dspclock + unsigned(block->frames)) + heardAfter;
    const ableton::Link::SessionState state = session.link.captureAudioSessionState();
    *beat = state.beatAtTime(std::chrono::microseconds(std::llround(first)), session.quantum);
    *endBeat = state.beatAtTime(std::chrono::microseconds(std::llround(end)), session.quantum);
    return FMOD_OK;
}

std::uint64_t LinkSession::boundaryFrame(std::uint64_t from, std::uint64_t now, int rate, std::uint64_t latencyFrames,
                                         double gridBeats, double quantum, double graceMs, double* boundaryBeat) const
{
    if (gridBeats <= 0.0 || rate <= 0 || quantum <= 0.0)
        return 0;
    const ableton::Link::SessionState state = session_->link.captureAppSessionState();
    // When frame `from` is heard, on Link's clock.
    const double aheadFrames = double(latencyFrames) + double(from) - double(now);
    const std::chrono::microseconds heard =
        session_->link.clock().micros() + std::chrono::microseconds(std::llround(aheadFrames * 1e6 / rate));
    const double beat = state.beatAtTime(heard, quantum);
    const double index = std::floor(beat / gridBeats);
    const double sinceMs = (beat - index * gridBeats) * 60000.0 / state.tempo();
    if (sinceMs <= graceMs)
        return 0;
    double boundary = (index + 1.0) * gridBeats;
    double frames = double((state.timeAtBeat(boundary, quantum) - heard).count()) * rate / 1e6;
    // `from` a hair before a boundary (an end counted from a start on it):
    // the end is the boundary after.
    if (graceMs < 0.0 && frames < 1.0) {
        boundary = (index + 2.0) * gridBeats;
        frames = double((state.timeAtBeat(boundary, quantum) - heard).count()) * rate / 1e6;
    }
    if (boundaryBeat)
        *boundaryBeat = boundary;
    return from + std::uint64_t(std::llround(std::max(frames, 0.0)));
}
