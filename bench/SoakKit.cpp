/*
 * Builds a complete server home on disk: the configuration, the synthesised samples and the preset
 * that ties them to pads. The constructor writes everything before it returns, so a server must be
 * started on the home only afterwards. The preset text grows pad by pad while the samples are
 * written, and is saved last.
 */
#include "SoakKit.h"

#include "Dsp.h"
#include "WavWriter.h"

#include <QDir>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using samples::Signal;

// A decaying sine with a little noise on its attack, like a tuned drum.
Signal hit(double frequency, double seconds, std::uint32_t seed)
{
    samples::Noise noise(seed);
    samples::SineOscillator tone;
    Signal out(static_cast<size_t>(samples::framesFor(seconds)));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = samples::timeOf(static_cast<int>(i));
        const double body = tone.next(frequency) * samples::exponentialDecay(t, seconds / 5);
        const double click = noise.next() * samples::exponentialDecay(t, 0.004);
        out[i] = static_cast<float>(body + 0.5 * click);
    }
    // Normalising comes first, so the fades only lower the ends and the peak is set on the unfaded
    // signal.
    samples::normalise(out, 0.5f);
    samples::fadeEnds(out, 0.001, 0.005);
    return out;
}

// A steady sine that fits the length in whole cycles, so it loops without a
// step; `fadeEnds` is left out for the same reason.
Signal loop(double cycles, double seconds)
{
    // `cycles` must be whole: the phase one frame past the end is then that of frame 0.
    Signal out(static_cast<size_t>(samples::framesFor(seconds)));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(0.5 * std::sin(2.0 * samples::pi * cycles * static_cast<double>(i) / out.size()));
    return out;
}

// writeMonoWav reports a problem as text, empty on success. Throwing stops the constructor, so no
// kit is left in use with a sample missing.
void writeSample(const QString& path, const Signal& signal)
{
    const std::string problem = samples::writeMonoWav(path.toStdString(), signal);
    if (!problem.empty())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + problem);
}

} // namespace

SoakKit::SoakKit(quint16 port, int blockFrames, const QByteArray& serverKeys, bool developer)
{
    // serverKeys lands inside [Server] and must end in a newline when not empty, or the [System]
    // heading would join its last line.
    home_.write("tambrix.ini", "[Preset]\npreset=soak\n[Server]\nport=" + QByteArray::number(port) + "\n" + serverKeys +
                                   "[System]\noutput=jack\nbufferlength=" + QByteArray::number(blockFrames) +
                                   "\nnumbuffers=2\ndeveloper=" + (developer ? "true" : "false") + "\n");

    // Joined without a separator, so the home path has to end in a slash. The folder must exist
    // before the first sample is written.
    const QString kit = home_.path() + "soak/kit/";
    QDir().mkpath(kit);
    QByteArray preset = "[Global]\ncolumns=4\nrows=4\nusemidi=false\n";
    static const char* const notes[] = {"C-5", "D#5", "F-5", "G-5"};
    for (int pad = 1; pad <= pads; ++pad) {
        // Pads fill the grid row by row: pad 6 has index 5, so it is button2x2 with panning (1 -
        // 1.5) / 2 = -0.25.
        const int index = pad - 1;
        const QByteArray group =
            "[button" + QByteArray::number(index % 4 + 1) + "x" + QByteArray::number(index / 4 + 1) +
            "]\naction=play\nvolume=0.5\npanning=" + QByteArray::number((index % 4 - 1.5) / 2.0) + "\n";
        preset += group;
        if (pad <= 8) {
            const QString name = QStringLiteral("hit%1.wav").arg(pad);
            // Three pads make an octave: pad 1 is at 80 Hz, pad 4 at 160 Hz and pad 7 at 320 Hz.
            writeSample(kit + name,
                        hit(80.0 * std::pow(2.0, index / 3.0), 0.06 + 0.025 * index, static_cast<std::uint32_t>(pad)));
            preset += "data=!kit/" + name.toUtf8() + "\n";
        } else if (pad <= 12) {
            preset += "data=!kit/tone.wav\nnote=" + QByteArray(notes[pad - 9]) + "\nstoppolicy=1\nchannelmode=reuse\n";
        } else {
            const QString name = QStringLiteral("loop%1.wav").arg(pad);
            // 50 to 80 whole cycles in 0.25 s give 200, 240, 280 and 320 Hz.
            writeSample(kit + name, loop(50.0 + 10.0 * (pad - 13), 0.25));
            preset += "data=!kit/" + name.toUtf8() + "\nloop=on\nchannelmode=reuse\n";
        }
    }
    // Pads 9 to 12 share this one file and differ only in their note, so it is written once,
    // outside the loop.
    writeSample(kit + "tone.wav", hit(220.0, 0.5, 99));
    home_.write("soak/preset.ini", preset);
}
