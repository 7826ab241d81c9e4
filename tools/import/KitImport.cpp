/*
 * Turns a Hydrogen kit, given as a folder, its drumkit.xml or an archive, into a preset folder
 * holding samples and preset.ini. importKit() runs one Importer, whose run() checks the names,
 * reads the kit, makes a Pad per instrument, writes the preset into a staging folder and renames
 * that into place. Errors travel up as texts, an empty one meaning success, while losses that do
 * not stop the import gather in a Pad's lines and end in the report. makePad() has to come before
 * writePreset(), because takeSample() settles the sample names that the text refers to.
 */
#include "KitImport.h"

#include "HydrogenKit.h"
#include "KitArchive.h"
#include "NoteTable.h"
#include "PresetText.h"
#include "SampleProbe.h"
#include "SettingRead.h"
#include "VelocityRanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Six significant digits: a double such as 0.1 + 0.2 prints as 0.3, in the report and in
// preset.ini alike.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// Where the kit's drumkit.xml lies once KIT is found: a folder of its own, or
// one unpacked from an archive into a temporary folder.
struct KitSource
{
    QString folder; // canonical, no trailing separator
    bool fromArchive = false;
    // Owns the unpacked files: they are deleted with this object, so it has to outlive the copying
    // of the samples.
    std::unique_ptr<QTemporaryDir> unpacked;
};

// Fills `source` and returns an empty text, or returns what was wrong. The folder is stored
// canonical on each path that succeeds, because takeSample() compares canonical sample paths with
// it as a prefix.
QString findKit(const QString& kitArgument, KitSource& source)
{
    const QFileInfo info(kitArgument);
    if (!info.exists())
        return quoted(kitArgument) + QStringLiteral(" does not exist");
    if (info.isDir()) {
        if (!QFileInfo(info.absoluteFilePath() + QStringLiteral("/drumkit.xml")).exists())
            return quoted(kitArgument) + QStringLiteral(" holds no drumkit.xml: it is not a Hydrogen kit folder");
        source.folder = info.canonicalFilePath();
        return QString();
    }
    // Only this exact file name stands for its folder; another regular file is taken for an
    // archive below.
    if (info.isFile() && info.fileName() == QLatin1String("drumkit.xml")) {
        source.folder = info.canonicalPath();
        return QString();
    }
    if (!info.isFile())
        return quoted(kitArgument) + QStringLiteral(" is neither a folder nor a file");
    source.fromArchive = true;
    source.unpacked = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tambrix-import-XXXXXX"));
    if (!source.unpacked->isValid())
        return QStringLiteral("cannot make a temporary folder to unpack into: ") + source.unpacked->errorString();
    const QString problem = unpackKitArchive(kitArgument, source.unpacked->path());
    if (!problem.isEmpty())
        return QStringLiteral("the archive ") + quoted(kitArgument) + QLatin1Char(' ') + problem;
    // A .h2drumkit holds the kit's folder; drumkit.xml at the top works too.
    const QString top = QFileInfo(source.unpacked->path()).canonicalFilePath();
    if (QFileInfo(top + QStringLiteral("/drumkit.xml")).isFile()) {
        source.folder = top;
        return QString();
    }
    QStringList kits;
    // Looks one level down only, hidden folders included. Sorting by name keeps the list of kits
    // in the error text stable.
    for (const QString& sub : QDir(top).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (QFileInfo(top + QLatin1Char('/') + sub + QStringLiteral("/drumkit.xml")).isFile())
            kits << sub;
    if (kits.isEmpty())
        return QStringLiteral("the archive ") + quoted(kitArgument) + QStringLiteral(" holds no drumkit.xml");
    if (kits.size() > 1)
        return QStringLiteral("the archive ") + quoted(kitArgument) + QStringLiteral(" holds several kits (") +
               kits.join(QStringLiteral(", ")) + QStringLiteral("); unpack it and import one folder");
    source.folder = top + QLatin1Char('/') + kits.first();
    return QString();
}

// Sets `kit` only when the whole file parsed, so a failed read leaves it as it was.
QString readKitFile(const QString& folder, HydrogenKit& kit)
{
    const QString path = folder + QStringLiteral("/drumkit.xml");
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("drumkit.xml is not a regular file");
    if (info.size() > kMaxKitXmlBytes)
        return QStringLiteral("drumkit.xml is larger than ") + QString::number(kMaxKitXmlBytes / (1024 * 1024)) +
               QStringLiteral(" MiB, far beyond any drum kit");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("drumkit.xml cannot be read: ") + file.errorString();
    // The limit is applied to the read as well as to the size asked for above, so a file that
    // grows in between still cannot fill the memory.
    const KitReadResult result = readHydrogenKit(file.read(kMaxKitXmlBytes + 1));
    if (!result.error.isEmpty())
        return QStringLiteral("drumkit.xml ") + result.error;
    kit = result.kit;
    return QString();
}

// Note name of the note table for a pitch in semitones above "C-5".
QString noteName(int semitones)
{
    // Index 64 is the unshifted note: -64 gives index 0 and 63 gives 127, the span that makePad()
    // clamps a pitch to before it asks for a name.
    return noteTable[std::size_t(std::clamp(64 + semitones, 0, 127))].name;
}

// A layer that will be written, with the file it plays.
struct PadLayer
{
    QString sample; // file name in the preset folder
    VelocityRange velocity;
    double gain = 1.0;
};

// What one kit instrument becomes. An instrument without a playable sample still gets a Pad, with
// `layers` empty, so that later pads keep their place in the grid.
struct Pad
{
    QString group;
    QString label;
    std::vector<PadLayer> layers; // loudest range first; alternates side by side
    double volume = 1.0;
    double panning = 0.0;
    QString note;
    QString choke;
    bool fixedLevel = false; // velcurve=fixed
    bool randomPick = false; // select=random
    QStringList lines;       // the report's lines about this pad, indented
};

class Importer
{
public:
    Importer(const ImportRequest& request, ImportOutcome& outcome)
        : request_(request)
        , outcome_(outcome)
    { }

    // Does the whole import and returns an empty text or the reason it stopped. The cheap checks
    // of name and target come first, before an archive is unpacked or a sample copied, and the
    // report is filled only once the preset is in place.
    QString run()
    {
        const QString name = QFile::decodeName(request_.name.c_str());
        const QString homeArgument = QFile::decodeName(request_.home.c_str());
        if (!plainFolderName(name))
            return quoted(name) + QStringLiteral(" is not a plain folder name (no \"/\", not \".\" or \"..\", "
                                                 "no leading \".\")");
        if (!QFileInfo(homeArgument).isDir())
            return quoted(homeArgument) + QStringLiteral(" is not a directory");
        home_ = QFileInfo(homeArgument).canonicalFilePath();
        target_ = home_ + QLatin1Char('/') + name;
        // exists() follows a link and is false for a dangling one, so isSymLink() is asked too;
        // otherwise such a link would pass for a free name.
        const QFileInfo existing(target_);
        if ((existing.exists() || existing.isSymLink()) && !request_.replace)
            return QStringLiteral("the preset ") + quoted(name) + QStringLiteral(" already exists in ") + home_ +
                   QStringLiteral("; --replace replaces it");
        if (existing.exists() && !existing.isDir())
            return target_ + QStringLiteral(" is a file, not a preset folder; it is left alone");

        QString problem = findKit(QFile::decodeName(request_.kit.c_str()), source_);
        if (!problem.isEmpty())
            return problem;
        problem = readKitFile(source_.folder, kit_);
        if (!problem.isEmpty())
            return problem;
        // Samples from an archive lie in a temporary folder that goes away with the Importer, so
        // links to them would dangle.
        link_ = request_.link && !source_.fromArchive;
        // Empty when the target does not exist yet. The test matters for links only: copies are
        // finished before the old preset is removed. The "/" added to the prefix keeps a kit in
        // "rock2" from counting as inside "rock".
        const QString replaced = QFileInfo(target_).canonicalFilePath();
        if (link_ && !replaced.isEmpty() &&
            (source_.folder == replaced || source_.folder.startsWith(replaced + QLatin1Char('/'))))
            return QStringLiteral("the kit lies inside the preset ") + quoted(name) +
                   QStringLiteral(", which --replace would remove, and --link would point into it");

        // Made inside home_ so that the final step is a rename within one folder, not a copy
        // between file systems. Its destructor removes it on the early returns below.
        QTemporaryDir staging(home_ + QStringLiteral("/.") + name + QStringLiteral(".import-XXXXXX"));
        if (!staging.isValid())
            return QStringLiteral("cannot make a folder in ") + home_ + QStringLiteral(": ") + staging.errorString();
        staging_ = staging.path();

        std::vector<Pad> pads;
        // Counts pads with at least one layer; a kit where it stays 0 is refused before anything
        // is written as a preset.
        int playing = 0;
        for (std::size_t i = 0; i < kit_.instruments.size(); ++i) {
            Pad pad;
            problem = makePad(int(i), kit_.instruments[i], pad);
            if (!problem.isEmpty())
                return problem;
            playing += pad.layers.empty() ? 0 : 1;
            pads.push_back(std::move(pad));
        }
        if (playing == 0)
            return QStringLiteral("no instrument of the kit has a sample that can be played");

        problem = writePreset(pads);
        if (!problem.isEmpty())
            return problem;
        problem = moveIntoPlace(staging);
        if (!problem.isEmpty())
            return problem;

        // Division rounded up: 16 pads give (16 + 3) / 4 = 4 rows, 17 give 20 / 4 = 5.
        // writePreset() uses the same sum for the rows key, so the two have to change together.
        const int rows = (int(pads.size()) + kImportColumns - 1) / kImportColumns;
        QStringList& report = outcome_.report;
        report << QStringLiteral("Imported the kit ") + quoted(kit_.name) + QStringLiteral(" as the preset ") +
                      quoted(name) + QStringLiteral(" in ") + target_ + QStringLiteral(": ") +
                      QString::number(pads.size()) + QStringLiteral(" pads in ") + QString::number(kImportColumns) +
                      QStringLiteral(" columns and ") + QString::number(rows) + QStringLiteral(" rows, ") +
                      QString::number(samples_.size()) + QStringLiteral(" samples ") +
                      (link_ ? QStringLiteral("linked") : QStringLiteral("copied")) + QLatin1Char('.');
        if (request_.link && !link_)
            report << QStringLiteral("The samples of an archive are copied: --link needs a kit folder.");
        for (std::size_t i = 0; i < pads.size(); ++i) {
            const Pad& pad = pads[i];
            QString line = QStringLiteral("pad ") + QString::number(i + 1) + QStringLiteral(" [") + pad.group +
                           QStringLiteral("] ") + quoted(pad.label) + QStringLiteral(": ");
            if (pad.layers.empty()) {
                line += QStringLiteral("silent, no sample could be played");
            } else if (pad.layers.size() == 1) {
                line += QStringLiteral("1 sample");
            } else {
                QStringList ranges;
                for (const PadLayer& layer : pad.layers)
                    ranges << QString::number(layer.velocity.lo) + QLatin1Char('-') +
                                  QString::number(layer.velocity.hi);
                line += QString::number(pad.layers.size()) + QStringLiteral(" layers, velocities ") +
                        ranges.join(QStringLiteral(" "));
            }
            report << line;
            for (const QString& detail : pad.lines)
                report << QStringLiteral("  ") + detail;
        }
        // Pads past note 127 of the default MIDI map (pad N answers note 35 + N).
        if (pads.size() > 92)
            report << QStringLiteral("Pads 93 and above have no MIDI note in the default map; give them midinote "
                                     "keys to play them from MIDI.");
        // Latin-1 is the first 256 code points. A character outside the basic plane is stored as
        // two surrogates, both far above 255, so it fails the test as well.
        bool latin1 = true;
        for (const QChar c : name)
            latin1 = latin1 && c.unicode() < 256;
        if (!latin1)
            report << QStringLiteral("The pad app and tambrix-send name presets in Latin-1, which cannot spell ") +
                          quoted(name) + QStringLiteral(": select it in tambrix.ini.");
        report << QStringLiteral("Select it with 'tambrix-send preset ") + name +
                      QStringLiteral("' while the server runs, or with [Preset] preset=") + name +
                      QStringLiteral(" in tambrix.ini.");
        return QString();
    }

private:
    // Fills `pad` from the instrument at `index`, counted from 0. A returned text refuses the
    // whole kit; a layer or setting that is merely lost or altered adds a line to the pad instead.
    QString makePad(int index, const KitInstrument& in, Pad& pad)
    {
        // Column first, then row, both from 1: index 5 gives 5 % 4 + 1 = 2 and 5 / 4 + 1 = 2, so
        // "button2x2", and index 4 starts the second row as "button1x2".
        pad.group = QStringLiteral("button") + QString::number(index % kImportColumns + 1) + QLatin1Char('x') +
                    QString::number(index / kImportColumns + 1);
        pad.label = in.name.simplified();
        if (pad.label.isEmpty())
            pad.label = QStringLiteral("Instrument ") + QString::number(index + 1);

        // The layers whose samples play, with their kit ranges.
        struct Usable
        {
            // Points into the instrument's own layer list, which stays unchanged while makePad()
            // runs.
            const KitLayer* layer;
            QString sample;
        };
        std::vector<Usable> usable;
        for (const KitLayer& layer : in.layers) {
            if (layer.file.isEmpty()) {
                pad.lines << QStringLiteral("skipped: a layer without a sample file");
                continue;
            }
            QString sample;
            QString problem = takeSample(layer.file, sample, pad);
            if (!problem.isEmpty())
                return problem;
            // An empty name without a problem means the layer was skipped and already noted.
            // Leaving it out here also keeps its range out of the velocity plan.
            if (!sample.isEmpty())
                usable.push_back({&layer, sample});
        }

        std::vector<FractionRange> fractions;
        fractions.reserve(usable.size());
        for (const Usable& u : usable)
            fractions.push_back({u.layer->min, u.layer->max});
        // Planned from the playable layers together, since their ranges depend on one another. The
        // changes are reported only for two or more layers, because writePreset() gives a single
        // layer no velocity key.
        const VelocityPlan plan = planVelocities(fractions);
        if (usable.size() > 1)
            for (const QString& change : plan.changes)
                pad.lines << QStringLiteral("velocity ranges: ") + change;

        // Loudest range first: a server that reads only `data` plays the
        // sample of full velocity, as a press without velocity means.
        for (int r = int(plan.ranges.size()) - 1; r >= 0; --r) {
            // Going through the layers once per range puts those that share a range side by side,
            // in the order of the kit. The search for alternates further down relies on that.
            for (const Usable& u : usable) {
                if (rangeIndex(plan, {u.layer->min, u.layer->max}) != r)
                    continue;
                // The loudest layers are already in, so the cap drops the softest: of 35 layers
                // the last 3 are left out. The loop goes on so that each of them is named in the
                // report.
                if (int(pad.layers.size()) == kMaxPadLayers) {
                    pad.lines << QStringLiteral("skipped: layer ") + quoted(u.layer->file) +
                                     QStringLiteral(", beyond the ") + QString::number(kMaxPadLayers) +
                                     QStringLiteral(" layers a pad holds");
                    continue;
                }
                pad.layers.push_back({u.sample, plan.velocities[std::size_t(r)], u.layer->gain});
            }
        }

        const double volume = in.volume * in.gain;
        // Instrument volume and gain merge into one pad value: 0.8 x 1.5 = 1.2 becomes 1, with a
        // line in the report. The gain of a layer is separate and stays with its PadLayer.
        pad.volume = std::clamp(volume, 0.0, 1.0);
        if (pad.volume != volume)
            pad.lines << QStringLiteral("volume ") + number(volume) + QStringLiteral(" (volume ") + number(in.volume) +
                             QStringLiteral(" x gain ") + number(in.gain) + QStringLiteral(") clamped to ") +
                             number(pad.volume);

        if (in.hasPan) {
            // A single pan value wins over a left/right pair; with neither, the pad stays in the
            // centre.
            pad.panning = std::clamp(in.pan, -1.0, 1.0);
        } else if (in.hasPanLR) {
            const double left = std::clamp(in.panL, 0.0, 1.0);
            const double right = std::clamp(in.panR, 0.0, 1.0);
            const double louder = std::max(left, right);
            // The difference is taken relative to the louder side: left 1 and right 0.5 give (0.5
            // - 1) / 1 = -0.5, half left. Two silent sides would divide by zero, so they count as
            // centred.
            pad.panning = louder > 0.0 ? (right - left) / louder : 0.0;
        }

        if (!usable.empty()) {
            // A pad has one note, so one pitch has to stand for its layers: the loudest layer's,
            // plus the offset of the instrument.
            const double loudest = loudestPitch(usable, plan);
            const double pitch = in.pitchOffset + loudest;
            bool differ = false;
            for (const Usable& u : usable)
                differ = differ || std::fabs(u.layer->pitch - loudest) > 1e-6;
            if (differ)
                pad.lines << QStringLiteral("not carried over: a pitch per layer (the pad plays at the loudest "
                                            "layer's ") +
                                 number(pitch) + QStringLiteral(" semitones)");
            // Clamping first keeps the result within the note table. Halves round away from zero:
            // 1.5 becomes 2 and -1.5 becomes -2. A pitch of 70 ends at 63, and the comparison
            // below reports that too, as it uses the unclamped value.
            const int semitones = int(std::lround(std::clamp(pitch, -64.0, 63.0)));
            if (std::fabs(pitch - semitones) > 1e-3)
                pad.lines << QStringLiteral("pitch ") + number(pitch) + QStringLiteral(" rounded to ") +
                                 QString::number(semitones) +
                                 (std::abs(semitones) == 1 ? QStringLiteral(" semitone (")
                                                           : QStringLiteral(" semitones (")) +
                                 noteName(semitones) + QLatin1Char(')');
            pad.note = noteName(semitones);
        }
        // Alternates: layers that share one range.
        bool alternates = false;
        // Comparing neighbours is enough, because the layers of one range were added one after
        // another. With fewer than two layers the loop does not run.
        for (std::size_t i = 1; i < pad.layers.size(); ++i)
            alternates = alternates || (pad.layers[i].velocity.lo == pad.layers[i - 1].velocity.lo);
        // Random choice is kept only where a range has several layers to choose from; elsewhere it
        // would change nothing.
        pad.randomPick = alternates && in.selection == QLatin1String("RANDOM");
        pad.fixedLevel = !in.applyVelocity;
        // A negative number means no group. Instruments of the same group get the same text, so
        // group 2 gives "mutegroup2" on each of their pads.
        if (in.muteGroup >= 0)
            pad.choke = QStringLiteral("mutegroup") + QString::number(in.muteGroup);
        if (in.muted)
            pad.lines << QStringLiteral("was muted in the kit; the pad plays");
        if (!in.notCarried.isEmpty())
            pad.lines << QStringLiteral("not carried over: ") + in.notCarried.join(QStringLiteral(", "));
        return QString();
    }

    // A template because the Usable type is local to makePad() and cannot be named here. `usable`
    // must not be empty, since the fallback reads its first element. Among several layers in the
    // top range, the first in kit order decides.
    template<typename U> double loudestPitch(const std::vector<U>& usable, const VelocityPlan& plan)
    {
        const int top = int(plan.ranges.size()) - 1;
        for (const U& u : usable)
            if (rangeIndex(plan, {u.layer->min, u.layer->max}) == top)
                return u.layer->pitch;
        return usable.front().layer->pitch;
    }

    // Copies (or links) one sample of the kit into the staging folder, once
    // per file. An error refuses the kit (the sample lies outside it); a
    // sample that is missing or does not decode leaves `sample` empty and
    // says so in the pad's lines.
    QString takeSample(const QString& file, QString& sample, Pad& pad)
    {
        // First of two checks: this one looks at the path as written, before the disk is touched.
        // The canonical path is checked below, as a link within the kit can still lead out of it.
        if (QDir::isAbsolutePath(file) || !staysInside(file))
            return QStringLiteral("the kit names the sample ") + quoted(file) +
                   QStringLiteral(", outside the kit's folder; nothing was imported");
        const QString path = source_.folder + QLatin1Char('/') + file;
        const QFileInfo info(path);
        // A missing file has no canonical path to compare, so it goes straight to sampleProblem()
        // and ends as a skipped layer, not as a refused kit.
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.startsWith(source_.folder + QLatin1Char('/')))
                return QStringLiteral("the kit's sample ") + quoted(file) + QStringLiteral(" leads to ") + canonical +
                       QStringLiteral(", outside the kit's folder; nothing was imported");
            // Keyed by the canonical path, so two layers that reach one file by different names or
            // links share a single copy.
            const auto known = samples_.find(canonical);
            if (known != samples_.end()) {
                sample = known->second;
                return QString();
            }
        }
        const QString problem = sampleProblem(path);
        if (!problem.isEmpty()) {
            pad.lines << QStringLiteral("skipped: the layer ") + quoted(file) + QStringLiteral(", whose sample ") +
                             problem;
            return QString();
        }
        const QString canonical = info.canonicalFilePath();
        QString name = presetSampleName(info.fileName());
        const QString base = QFileInfo(name).completeBaseName();
        const QString suffix = QFileInfo(name).suffix();
        // Files from different subfolders meet in one folder here. Names are compared in lower
        // case, so that they stay distinct where the file system ignores case: after "a/Kick.wav",
        // "b/kick.wav" becomes "kick-2.wav", then "kick-3.wav" and so on.
        for (int n = 2; taken_.contains(name.toLower()); ++n)
            name = base + QLatin1Char('-') + QString::number(n) +
                   (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        const QString destination = staging_ + QLatin1Char('/') + name;
        // A link gets the canonical, absolute path, so it still holds after the staging folder is
        // renamed.
        const bool done = link_ ? QFile::link(canonical, destination) : QFile::copy(canonical, destination);
        if (!done)
            return QStringLiteral("cannot ") + (link_ ? QStringLiteral("link ") : QStringLiteral("copy ")) +
                   quoted(file) + QStringLiteral(" into ") + staging_;
        // Recorded only after the file is there; the size of samples_ is also the number of
        // samples in the report.
        taken_.insert(name.toLower());
        samples_[canonical] = name;
        sample = name;
        return QString();
    }

    // Builds the text in memory, writes it to the staging folder and reads it back, all before the
    // old preset is touched. Values that match a default are left out to keep the file short.
    QString writePreset(const std::vector<Pad>& pads)
    {
        PresetText text;
        text.comment(QStringLiteral("Imported by tambrix-import from the Hydrogen kit ") + quoted(kit_.name) +
                     (kit_.author.isEmpty() ? QString() : QStringLiteral(" by ") + kit_.author));
        if (!kit_.license.isEmpty())
            text.comment(QStringLiteral("License of the samples: ") + kit_.license.left(200));
        text.group(QLatin1String(kGlobalGroup));
        text.key(settingName(Setting::globalColumns), QString::number(kImportColumns));
        text.key(settingName(Setting::globalRows),
                 QString::number((int(pads.size()) + kImportColumns - 1) / kImportColumns));
        for (const Pad& pad : pads) {
            text.group(pad.group);
            text.key(settingName(Setting::padLabel), pad.label);
            // A silent pad keeps its group and label but gets no action or sample.
            if (pad.layers.empty())
                continue;
            text.key(settingName(Setting::padAction), QStringLiteral("play"));
            const bool layered = pad.layers.size() > 1;
            for (std::size_t i = 0; i < pad.layers.size(); ++i) {
                const PadLayer& layer = pad.layers[i];
                // The first layer uses the bare key and later ones add their number: three layers
                // end in "", "2" and "3". The sample, velocity and gain of a layer share that
                // suffix, which is what ties them together.
                const QString n = i == 0 ? QString() : QString::number(i + 1);
                text.key(settingName(Setting::padData) + n, QLatin1Char('!') + layer.sample);
                if (layered)
                    text.key(settingName(Setting::padVelocity) + n, QString::number(layer.velocity.lo) +
                                                                        QLatin1Char('-') +
                                                                        QString::number(layer.velocity.hi));
                if (layer.gain != 1.0)
                    text.key(settingName(Setting::padGain) + n, number(layer.gain));
            }
            if (pad.volume != 1.0)
                text.key(settingName(Setting::padVolume), number(pad.volume));
            if (std::fabs(pad.panning) > 1e-6)
                text.key(settingName(Setting::padPanning), number(pad.panning));
            if (!pad.note.isEmpty() && pad.note != QLatin1String(settingKey(Setting::padNote).defaultValue))
                text.key(settingName(Setting::padNote), pad.note);
            if (!pad.choke.isEmpty())
                text.key(settingName(Setting::padChoke), pad.choke);
            if (pad.randomPick)
                text.key(settingName(Setting::padSelect), QStringLiteral("random"));
            if (pad.fixedLevel)
                text.key(settingName(Setting::padVelcurve), QStringLiteral("fixed"));
        }
        const QString path = staging_ + QStringLiteral("/preset.ini");
        QFile file(path);
        // Written data may sit in a buffer, so a full disk can show up only at flush(). Checking
        // it here, before close(), lets the error still be reported.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.text().toUtf8()) < 0 || !file.flush())
            return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        file.close();
        const QString differs = text.differenceFrom(path);
        if (!differs.isEmpty())
            return QStringLiteral("the preset written does not read back as meant at ") + differs +
                   QStringLiteral("; nothing was imported");
        return QString();
    }

    // The staging folder becomes the preset. An old preset of that name is
    // first moved aside, and comes back if the new one cannot take its place.
    QString moveIntoPlace(QTemporaryDir& staging)
    {
        QDir home(home_);
        const QString name = QFileInfo(target_).fileName();
        QString aside;
        const QFileInfo existing(target_);
        if (existing.exists() || existing.isSymLink()) {
            // Used only to find a free name. Automatic removal has to be off, or the destructor at
            // the end of this block would delete the old preset just moved there; the empty folder
            // is removed so that the rename finds the name unused.
            QTemporaryDir reserve(home_ + QStringLiteral("/.") + name + QStringLiteral(".old-XXXXXX"));
            if (!reserve.isValid())
                return QStringLiteral("cannot make a folder in ") + home_;
            aside = reserve.path();
            reserve.setAutoRemove(false);
            QDir().rmdir(aside);
            if (!home.rename(target_, aside))
                return QStringLiteral("cannot move the old preset ") + target_ + QStringLiteral(" aside");
        }
        if (!home.rename(staging.path(), target_)) {
            // `aside` is empty when there was no old preset, and then there is nothing to bring
            // back.
            if (!aside.isEmpty())
                home.rename(aside, target_);
            return QStringLiteral("cannot move the new preset into ") + target_;
        }
        // The folder is now the preset, so the temporary object gives it up. On the failing
        // returns above it still cleans up.
        staging.setAutoRemove(false);
        if (!aside.isEmpty()) {
            QFileInfo old(aside);
            // An old preset that was a link loses only the link; the folder it points to keeps its
            // contents.
            if (old.isSymLink())
                QFile::remove(aside);
            else
                QDir(aside).removeRecursively();
        }
        return QString();
    }

    const ImportRequest& request_;
    ImportOutcome& outcome_;
    QString home_;
    QString target_;
    QString staging_;
    KitSource source_;
    HydrogenKit kit_;
    bool link_ = false;
    std::map<QString, QString> samples_; // canonical kit path -> name in the preset
    // Lower-case names already used in the preset folder. It starts with preset.ini because
    // writePreset() puts that file beside the samples: a sample called "preset.ini" becomes
    // "preset-2.ini".
    QSet<QString> taken_{QStringLiteral("preset.ini")};
};

} // namespace

// The leading dot rules out ".", ".." and hidden names in one test. Both kinds of slash are
// refused, so the name cannot add a path level when it is joined to the home folder. A length of
// 200 passes, 201 does not.
bool plainFolderName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.size() > 200)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// "Kick!,1.wav" becomes "Kick__1.wav". Different names can end up equal this way, so takeSample()
// still has to number duplicates. Letters beyond ASCII are kept.
QString presetSampleName(const QString& kitFileName)
{
    QString name = kitFileName;
    for (QChar& c : name) {
        const bool kept = c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') ||
                          c == QLatin1Char('-') || c == QLatin1Char(' ') || c == QLatin1Char('(') ||
                          c == QLatin1Char(')') || c == QLatin1Char('+');
        if (!kept)
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    // Runs after the trimming, which can bare a dot or leave nothing: " .kick.wav" becomes
    // "_.kick.wav", and a name of spaces alone becomes "_".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

ImportOutcome importKit(const ImportRequest& request)
{
    ImportOutcome outcome;
    // The Importer lives for this statement only, so an unpacked archive is gone by the time the
    // outcome is returned.
    outcome.error = Importer(request, outcome).run();
    if (!outcome.error.isEmpty())
        outcome.report.clear();
    return outcome;
}
