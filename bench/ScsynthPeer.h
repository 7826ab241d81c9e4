#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

// scsynth on the JACK server of this process (JACK_DEFAULT_SERVER), as the
// benchmarks' yardstick: started with a 64-frame block and two outputs,
// driven over OSC on UDP from 127.0.0.1 only. Its client is SuperCollider,
// its outputs SuperCollider:out_1 and out_2.
//
// It holds two voices, both a sample played by PlayBuf -> Pan2 -> Out as a
// pad plays it: a one-shot of the probe sample hard left on the outputs (the
// press), and a loop of the load sample on a private bus, heard by no one,
// which costs what a playing voice costs.
class ScsynthPeer
{
public:
    // False from ready() when scsynth is not installed or did not start.
    ScsynthPeer(const std::string& probeSample, const std::string& loadSample);
    ~ScsynthPeer();

    ScsynthPeer(const ScsynthPeer&) = delete;
    ScsynthPeer& operator=(const ScsynthPeer&) = delete;

    bool ready() const { return ready_; }
    // Why not, when not.
    const std::string& problem() const { return problem_; }

    // The press: one datagram, encoded beforehand, so the time taken just
    // before this call is the time it leaves.
    void sendProbe() const;
    // Starts `count` looping voices, paced as a controller would send them.
    void startLoad(int count) const;
    // Frees every voice.
    void stopAll() const;
    // The synths running, from /status; -1 when scsynth did not answer.
    int synthCount() const;

private:
    void send(const std::string& packet) const;
    bool waitForDone(int count, int timeoutMs) const;

    std::unique_ptr<ChildProcess> process_;
    int socket_ = -1;
    int port_ = 0;
    std::string probe_;
    bool ready_ = false;
    std::string problem_;
};
