#pragma once

#include "fmod.h"

#include <QObject>

#include <cstdint>
#include <memory>

// The server's place in a Link session: the tempo and the beats shared with
// every Link peer on the network. While it lives the server is in the
// session; the log says the number of peers and the tempo whenever either
// changes (on the event loop: Link tells of them on a thread of its own).
class LinkSession : public QObject
{
    Q_OBJECT
public:
    // Joins at `tempo` when alone; a session already running keeps its own.
    explicit LinkSession(double tempo);
    ~LinkSession() override;
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    double tempo() const;
    std::size_t peers() const;
    // Proposes `tempo` to the session, from now on: every peer follows, as
    // it would a change made on any other peer. The caller keeps it within
    // kMinTempo..kMaxTempo.
    void setTempo(double tempo);

    // The frame of the DSP clock of the next boundary of a grid of
    // `gridBeats` (bars of `quantum` beats keep the session's phase) after
    // frame `from`, where `now` is the frame the mixer is at and
    // `latencyFrames` how long a mixed frame takes to be heard. 0 (at once)
    // when `from` lies within `graceMs` after a boundary.
    //
    // The session is read at the moment of the call on the event loop, the
    // frames mapped to the Link clock through the output latency: where the
    // boundary is due as the session stands now. `beat`, when given,
    // receives the session's beat of that boundary (bars of `quantum`
    // beats): given that, the audio thread places the start as the session
    // stands when the boundary comes (driveBeats).
    std::uint64_t boundaryFrame(std::uint64_t from, std::uint64_t now, int rate, std::uint64_t latencyFrames,
                                double gridBeats, double quantum, double graceMs, double* beat = nullptr) const;

    // Gives the audio thread of `system` the session's beats, on bars of
    // `quantum` beats, so that a start on a beat lands on the frame heard on
    // it as the session stands at that block, tempo changes included. Until
    // the session ends or the next call (null: none).
    void driveBeats(FMOD_SYSTEM* system, double quantum);

signals:
    // The number of peers or the tempo changed (by a hundredth or more), on
    // the event loop.
    void changed(int peers, double tempo);

private:
    void report();
    static FMOD_RESULT beatsOfBlock(void* self, const struct FMOD_TAMBRIX_BEATBLOCK* block, double* beat,
                                    double* endBeat) noexcept;

    struct Session;
    std::unique_ptr<Session> session_;
    std::size_t loggedPeers_ = ~std::size_t(0);
    double loggedTempo_ = 0.0;
};

// The run's session when [Link] enabled is set, else null.
extern LinkSession* linkSession;
