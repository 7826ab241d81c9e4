/*
 * Tells whether a sample can be loaded by running checks from cheap to costly: file status,
 * header, then a short decode. The first check that fails returns its reason at once, so each
 * later step can rely on the earlier ones.
 */
#include "SampleProbe.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <array>
#include <memory>

namespace {

struct SndfileCloser
{
    // unique_ptr skips the deleter for a null pointer, so a failed open never reaches sf_close.
    void operator()(SNDFILE* file) const { sf_close(file); }
};

} // namespace

QString sampleProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("is missing");
    // FIFOs and devices would block the read or never end.
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    // libsndfile wants the format field zero before opening for reading, hence the braces.
    SF_INFO format{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &format));
    if (!file)
        return QStringLiteral("is not a sound file libsndfile reads: ") + QString::fromUtf8(sf_strerror(nullptr));
    if (format.frames <= 0 || format.channels < 1 || format.samplerate <= 0)
        return QStringLiteral("holds no sound");
    std::array<float, 4096> frames{};
    // A frame holds one float per channel, so stereo asks for 2048 frames; above 4096 channels
    // this gives 0 and the sample is refused.
    const sf_count_t want = sf_count_t(frames.size()) / format.channels;
    if (want < 1 || sf_readf_float(file.get(), frames.data(), want) <= 0)
        return QStringLiteral("cannot be decoded: ") + QString::fromUtf8(sf_strerror(file.get()));
    return QString();
}
