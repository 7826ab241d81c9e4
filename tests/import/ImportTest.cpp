// tambrix-import run as a program: every real kit of Debian's hydrogen-drumkits
// imports, checks clean and plays; hostile kits are refused and leave the home
// directory as it was.

#include "ChildProcess.h"
#include "KitArchive.h"
#include "SettingsCodec.h"
#include "TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <sndfile.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace {

// The program path becomes the first argument, so callers pass only what follows it. `arguments`
// is taken by value, which is why it can be changed here without touching the caller's list.
ProcessResult run(const char* binary, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), binary);
    return runProcess(arguments, std::chrono::seconds(120));
}

// Builds the command line in a fixed order: kit, home, preset name, then options. A refused kit is
// not a failure at this level, so each caller must check `exitStatus` itself before relying on the
// preset.
ProcessResult import(const QString& kit, const TestHome& home, const QString& name,
                     std::vector<std::string> options = {}, const QString& temporary = QString())
{
    std::vector<std::string> arguments = {TAMBRIX_IMPORT_BIN, kit.toStdString(), home.path().toStdString(),
                                          name.toStdString()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ChildProcess::Options environment;
    // TMPDIR is passed only when a caller names a folder; the Hostile test does so to have the
    // unpacking happen where it can watch it.
    if (!temporary.isEmpty())
        environment.environment.push_back("TMPDIR=" + temporary.toStdString());
    return runProcess(arguments, std::chrono::seconds(120), environment);
}

// Every path below a folder, hidden ones and links included, with its size.
std::map<QString, qint64> snapshot(const QString& folder)
{
    // Two snapshots are equal when they hold the same paths with the same sizes. File contents are
    // not compared.
    std::map<QString, qint64> entries;
    // Without the Hidden and System flags the listing would pass over dot files and things like
    // fifos, which are just what an import could leave behind. Links are listed but not followed,
    // so the walk stays below `folder`.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The size of a link would be that of its target, so a link is recorded as -1. A link that
        // takes the place of a file of the same size then still shows as a change.
        entries[it.filePath()] = it.fileInfo().isSymLink() ? -1 : it.fileInfo().size();
    }
    return entries;
}

// The largest absolute sample value over all channels. A file without frames gives 0, which fails
// the caller's test for sound.
float peakOf(const std::string& wav)
{
    SndfileHandle file(wav);
    // `readf` counts in frames but writes one float per channel for each, so 1000 stereo frames
    // need 2000 floats. The lower bounds keep a negative count from turning into a huge unsigned
    // size.
    std::vector<float> frames(std::size_t(std::max<sf_count_t>(0, file.frames())) *
                              std::size_t(std::max(1, file.channels())));
    file.readf(frames.data(), file.frames());
    float peak = 0.0f;
    for (float f : frames)
        peak = std::max(peak, std::fabs(f));
    return peak;
}

// The velocity ranges of every pad of a preset cover 1..127 exactly once
// (equal ranges are alternates and count once); returns what is wrong.
std::string velocityCoverage(const QString& presetIni)
{
    // An empty result means that no fault was found, so callers compare it with "" and a failing
    // test prints the faults themselves.
    const auto preset = openSettingsFile(presetIni);
    std::string problems;
    for (const QString& group : preset->childGroups()) {
        if (!group.startsWith("button"))
            continue;
        preset->beginGroup(group);
        // The set does two jobs: it drops equal ranges, and it sorts by lower bound. The layers
        // stand loudest first in the file, so the walk below could not go upwards without the
        // sorting.
        std::set<std::pair<int, int>> ranges;
        // A pad's first layer has keys without a number (`data`, `velocity`), the next ones
        // `data2`, `data3` and so on. The first missing number ends the pad, and at most 32 layers
        // are read.
        for (int n = 1; n <= 32; ++n) {
            const QString suffix = n == 1 ? QString() : QString::number(n);
            if (!preset->contains("data" + suffix))
                break;
            // A layer without a velocity key plays over the whole range. A value without a dash,
            // such as "64", gives an upper bound of 0 and is reported below as a range that ends
            // before it starts.
            const QStringList parts = preset->value("velocity" + suffix, "1-127").toString().split('-');
            ranges.insert({parts.value(0).toInt(), parts.value(1).toInt()});
        }
        preset->endGroup();
        // A pad without samples is silent by intent and has nothing to cover.
        if (ranges.empty())
            continue;
        // `next` is the lowest velocity not yet covered. With 1-63 and 64-127 it goes 1, 64, 128
        // and nothing is reported. With 1-59 and 61-127 the second range starts at 61 where 60 was
        // due. An overlap is caught by the same comparison.
        int next = 1;
        for (const auto& [lo, hi] : ranges) {
            if (lo != next || hi < lo)
                problems += group.toStdString() + ": range " + std::to_string(lo) + "-" + std::to_string(hi) +
                            " where " + std::to_string(next) + " was due; ";
            next = hi + 1;
        }
        // One past 127 is the only good end. If the last range stops at 120, `next` is 121 and the
        // message says "ends at 120".
        if (next != 128)
            problems += group.toStdString() + ": ends at " + std::to_string(next - 1) + "; ";
    }
    return problems;
}

// The folder names below HYDROGEN_KITS, sorted so that the tests come in a stable order. A folder
// that does not exist gives an empty list, not an error.
std::vector<std::string> debianKits()
{
    std::vector<std::string> kits;
    for (const QString& name : QDir(HYDROGEN_KITS).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        kits.push_back(name.toStdString());
    return kits;
}

// With no kits on the machine the DebianKit suite below has no tests at all and would pass
// unnoticed. This test is what fails in that case.
TEST(DebianKits, AreInstalled)
{
    EXPECT_FALSE(debianKits().empty()) << "no kits in " HYDROGEN_KITS ": install hydrogen-drumkits "
                                          "(scripts/install-deps.sh does)";
}

// The parameter is the name of a kit's folder, not its full path.
class DebianKit : public testing::TestWithParam<std::string>
{ };

// Runs the whole chain on one kit: import, check, velocity coverage, rendering, then a look at
// what is left in the home. The import and the rendering use ASSERT because the steps after them
// read the files they make.
TEST_P(DebianKit, ImportsChecksCleanAndPlays)
{
    const QString kit = QStringLiteral(HYDROGEN_KITS "/") + QString::fromStdString(GetParam());
    TestHome home;
    // Not part of the kit: this file is there before the import and has to be in the listing at
    // the end.
    home.write("tambrix.ini", "[Preset]\npreset=other\n");
    const ProcessResult imported = import(kit, home, "kit");
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_NE(imported.out.find("Imported the kit"), std::string::npos) << imported.out;

    const ProcessResult checked = run(TAMBRIX_CHECK_BIN, {home.path().toStdString(), "kit"});
    EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("No problems"), std::string::npos) << checked.out;

    EXPECT_EQ(velocityCoverage(home.path() + "kit/preset.ini"), "");

    // The rendered file goes into the home folder itself, which is why the final listing expects
    // it beside the preset.
    const std::string wav = (home.path() + "groove.wav").toStdString();
    const ProcessResult rendered = run(TAMBRIX_RENDER_BIN, {home.path().toStdString(), "kit", "1 2 3 4 1+2 3+4", wav});
    ASSERT_EQ(rendered.exitStatus, 0) << rendered.err;
    EXPECT_GT(peakOf(wav), 0.01f);

    // Nothing beside the new preset: no leftovers of the making.
    QStringList left = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Sorted here so that the comparison does not hang on the order in which the folder is listed.
    left.sort();
    EXPECT_EQ(left, QStringList({"groove.wav", "kit", "tambrix.ini"}));
}

// The list of kits is read when the tests are registered, so the number of tests depends on what
// is installed on the machine.
INSTANTIATE_TEST_SUITE_P(Hydrogen, DebianKit, testing::ValuesIn(debianKits()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // googletest takes only letters, digits and underscores in a test
                             // name, so other characters become underscores. Names must also be
                             // unique: two folders that differ only in punctuation would clash.
                             // The cast is needed because `isalnum` is undefined for negative char
                             // values.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
// googletest reports a parameterized suite without parameters as a failure of its own. That is
// turned off here because DebianKits.AreInstalled gives the same news along with what to install.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DebianKit);

// The layered kit with a gap between two velocity ranges: the report says
// so, the file's ranges are contiguous, the loudest layer comes first and
// the layer gains are there.
TEST(Import, MultiLayeredKickClosesItsGapAndSaysSo)
{
    TestHome home;
    const ProcessResult imported = import(HYDROGEN_KITS "/Millo_MultiLayered2", home, "millo");
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_NE(imported.out.find("\"Kick\": 5 layers"), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("gap between 0.46 and 0.47 closed"), std::string::npos) << imported.out;
    // From here on the preset file is read back, so what counts is what a reader of the settings
    // gets, not how the text is laid out.
    const auto preset = openSettingsFile(home.path() + "millo/preset.ini");
    EXPECT_EQ(preset->value("Global/columns").toInt(), 4);
    EXPECT_EQ(preset->value("Global/rows").toInt(), 8);
    preset->beginGroup("button1x1");
    EXPECT_EQ(preset->value("label").toString(), "Kick");
    // The value is the sample's file name behind a "!", and the file lies in the preset's own
    // folder, as the last line of this test checks for bd_02.flac.
    EXPECT_EQ(preset->value("data").toString(), "!bd_05.flac");
    EXPECT_EQ(preset->value("velocity").toString(), "101-127");
    EXPECT_EQ(preset->value("data4").toString(), "!bd_02.flac");
    // Layers 4 and 3 meet at 59 and 60 with no velocity between them. This is where the gap was:
    // 0.46 and 0.47 of 127 are about 58.4 and 59.7.
    EXPECT_EQ(preset->value("velocity4").toString(), "27-59");
    EXPECT_EQ(preset->value("velocity3").toString(), "60-88");
    EXPECT_EQ(preset->value("gain5").toString(), "1.53");
    EXPECT_EQ(preset->value("volume").toString(), "0.98");
    // Five layers were reported, so a sixth key would mean that the report and the file disagree.
    EXPECT_FALSE(preset->contains("data6"));
    preset->endGroup();
    EXPECT_TRUE(QFileInfo(home.path() + "millo/bd_02.flac").isFile());
}

// An archive of a real kit made with tar, as .h2drumkit files are, reads as
// the kit's folder does; --link is for folders and an archive is copied.
TEST(Import, ArchiveOfAKitImportsAsItsFolderDoes)
{
    QTemporaryDir scratch;
    const QString archive = scratch.path() + "/HardElectro1.h2drumkit";
    // `-C` makes tar store the paths from the kit's folder down, so the archive holds one top
    // folder, HardElectro1, with the kit inside.
    const ProcessResult packed =
        runProcess({"tar", "-czf", archive.toStdString(), "-C", HYDROGEN_KITS, "HardElectro1"});
    ASSERT_EQ(packed.exitStatus, 0) << packed.err;

    TestHome home;
    const ProcessResult fromFolder = import(HYDROGEN_KITS "/HardElectro1", home, "folder");
    ASSERT_EQ(fromFolder.exitStatus, 0) << fromFolder.err;
    // `--link` does not make the import of an archive fail: the exit status is 0 and the report
    // says that the option had no use.
    const ProcessResult fromArchive = import(archive, home, "archive", {"--link"});
    ASSERT_EQ(fromArchive.exitStatus, 0) << fromArchive.err;
    EXPECT_NE(fromArchive.out.find("--link needs a kit folder"), std::string::npos) << fromArchive.out;
    // The two files must be equal to the byte although the presets have different names and
    // sources. Writing the preset's name, the kit's path or a time into preset.ini would break
    // this.
    EXPECT_EQ(home.read("archive/preset.ini"), home.read("folder/preset.ini"));
    // Both checks are needed, since `isFile` follows links and would be true for a link to a
    // sample as well.
    EXPECT_FALSE(QFileInfo(home.path() + "archive/CHH_1.flac").isSymLink());
    EXPECT_TRUE(QFileInfo(home.path() + "archive/CHH_1.flac").isFile());
}

TEST(Import, LinkMakesLinksToTheKitsSamples)
{
    TestHome home;
    const ProcessResult imported = import(HYDROGEN_KITS "/HardElectro1", home, "linked", {"--link"});
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    const QFileInfo sample(home.path() + "linked/CHH_1.flac");
    EXPECT_TRUE(sample.isSymLink());
    // The link has to hold the absolute path with every link on the way resolved, hence the
    // canonical path on the expected side.
    EXPECT_EQ(sample.symLinkTarget(), QFileInfo(HYDROGEN_KITS "/HardElectro1/CHH_1.flac").canonicalFilePath());
}

// A kit of our own, written into a folder of the test home.
struct SmallKit
{
    // `instruments` is put into the XML as it stands, so it must be well-formed and escaped by the
    // caller. Only the files in `samples` are made; a layer that names another file tests a
    // missing sample.
    explicit SmallKit(const TestHome& home, const QByteArray& instruments, const QStringList& samples = {"a.wav"})
        : home_(home)
    {
        home.write("kits/small/drumkit.xml", "<?xml version=\"1.0\"?>\n<drumkit_info><name>Small</name>"
                                             "<instrumentList>" +
                                                 instruments + "</instrumentList></drumkit_info>\n");
        for (const QString& sample : samples)
            home.writeSample("kits/small/" + sample);
    }
    // Relies on `path()` ending in a slash, as the other paths built in these tests do.
    QString folder() const { return home_.path() + "kits/small"; }
    // A reference, so the TestHome must outlive the SmallKit.
    const TestHome& home_;
};

// The newer schema (components, one pan value, a pitch offset) and the
// oldest (one filename in the instrument), each as a pad reads it.
TEST(Import, BothSchemasCarryPanPitchChokeAndGains)
{
    TestHome home;
    const SmallKit kit(
        home,
        "<instrument><name>New, \"quoted\" %x% caisse-claire-é</name><volume>0.5</volume><gain>1.5</gain>"
        "<pan>-0.25</pan><pitchOffset>2.4</pitchOffset><muteGroup>3</muteGroup>"
        "<filterActive>true</filterActive><randomPitchFactor>0.3</randomPitchFactor>"
        "<instrumentComponent><component_id>0</component_id><gain>0.5</gain>"
        "<layer><filename>a.wav</filename><min>0</min><max>0.5</max><gain>2</gain></layer>"
        "<layer><filename>b!%.wav</filename><min>0.5</min><max>1</max></layer>"
        "</instrumentComponent>"
        "<instrumentComponent><layer><filename>a.wav</filename></layer></instrumentComponent>"
        "</instrument>"
        "<instrument><name>Old</name><filename>a.wav</filename><volume>1.7</volume>"
        "<pan_L>1</pan_L><pan_R>0.5</pan_R><muteGroup>-1</muteGroup></instrument>"
        // Two alternates picked at random, at one level whatever the velocity.
        "<instrument><name>Shaker</name><applyVelocity>false</applyVelocity>"
        "<sampleSelectionAlgo>RANDOM</sampleSelectionAlgo>"
        "<layer><filename>a.wav</filename></layer><layer><filename>b!%.wav</filename></layer>"
        "</instrument>",
        {"a.wav", "b!%.wav"});
    const ProcessResult imported = import(kit.folder(), home, "small");
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    const std::string& out = imported.out;
    // Each phrase is looked for on its own, so the order of the report's lines is free. What a pad
    // cannot do must be named here and must not fail the import.
    for (const char* said : {"not carried over: filter, random pitch 0.3, more than one component (only the first "
                             "is imported)",
                             "pitch 2.4 rounded to 2 semitones (D-5)", "volume 1.7", "clamped to 1"})
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;

    const auto preset = openSettingsFile(home.path() + "small/preset.ini");
    preset->beginGroup("button1x1");
    // The name holds a comma, quotes, percent signs and a letter outside ASCII, which must all
    // survive being written to the settings file and read back.
    EXPECT_EQ(preset->value("label").toString(), QString::fromUtf8("New, \"quoted\" %x% caisse-claire-é"));
    // The louder layer comes first although the kit lists it second. Each of "!" and "%" in the
    // file name becomes an underscore, so b!%.wav turns into b__.wav.
    EXPECT_EQ(preset->value("data").toString(), "!b__.wav"); // the placeholders of a path are renamed away
    // The kit's lower bound of 0.5 is 63.5 of 127, which becomes 64; the upper bound of 1 becomes
    // 127.
    EXPECT_EQ(preset->value("velocity").toString(), "64-127");
    // This layer has no gain of its own, so 1 x the component's 0.5 remains.
    EXPECT_EQ(preset->value("gain").toString(), "0.5");
    EXPECT_EQ(preset->value("data2").toString(), "!a.wav");
    // The product is 1, the default, and a default is left out of the file.
    EXPECT_FALSE(preset->contains("gain2")); // 2 x the component's 0.5
    // The instrument's volume times its gain: 0.5 x 1.5.
    EXPECT_EQ(preset->value("volume").toString(), "0.75");
    EXPECT_EQ(preset->value("panning").toString(), "-0.25");
    // 2.4 is rounded to 2 semitones, and two semitones above C-5 is D-5.
    EXPECT_EQ(preset->value("note").toString(), "D-5");
    EXPECT_EQ(preset->value("choke").toString(), "mutegroup3");
    preset->endGroup();
    preset->beginGroup("button2x1");
    EXPECT_EQ(preset->value("data").toString(), "!a.wav");
    // A single layer over the whole range needs no velocity key; `velocityCoverage` reads a
    // missing key as 1-127 in the same way.
    EXPECT_FALSE(preset->contains("velocity"));
    // A mute group of -1 means none, so no choke key may be written.
    EXPECT_FALSE(preset->contains("choke"));
    EXPECT_FALSE(preset->contains("note"));
    // The older schema has a gain for each side. Left at 1 and right at 0.5 becomes -0.5, which is
    // towards the left.
    EXPECT_EQ(preset->value("panning").toString(), "-0.5");
    EXPECT_FALSE(preset->contains("volume")); // clamped to 1, the default
    preset->endGroup();
    preset->beginGroup("button3x1");
    EXPECT_EQ(preset->value("data").toString(), "!a.wav");
    // Alternates both cover the full range, and here the range is written out for each of them.
    EXPECT_EQ(preset->value("velocity").toString(), "1-127");
    EXPECT_EQ(preset->value("data2").toString(), "!b__.wav");
    EXPECT_EQ(preset->value("velocity2").toString(), "1-127");
    // The two keys carry different things over: `select` comes from the RANDOM algorithm,
    // `velcurve` from `applyVelocity` being false.
    EXPECT_EQ(preset->value("select").toString(), "random");
    EXPECT_EQ(preset->value("velcurve").toString(), "fixed");
    preset->endGroup();
    // With preset.ini and a.wav this makes three files, although a.wav is played by three of the
    // imported layers.
    EXPECT_TRUE(QFileInfo(home.path() + "small/b__.wav").isFile());
    // One copy of a sample that several layers play.
    EXPECT_EQ(QDir(home.path() + "small").entryList(QDir::Files).size(), 3);
}

// A layer whose sample is missing or is no sound is left out with a line,
// as a musician expects of a kit found on the net; the rest plays.
TEST(Import, BrokenSamplesSkipTheirLayerAndSaySo)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=small\n");
    // SmallKit writes only a.wav by default, so this file keeps its broken contents: it starts
    // like a WAV file but holds no sound. gone.wav is never made.
    home.write("kits/small/noise.wav", "RIFF....WAVEnothing");
    const SmallKit kit(home, "<instrument><name>Snare</name>"
                             "<layer><filename>a.wav</filename><min>0</min><max>0.5</max></layer>"
                             "<layer><filename>gone.wav</filename><min>0.5</min><max>0.8</max></layer>"
                             "<layer><filename>noise.wav</filename><min>0.8</min><max>1</max></layer>"
                             "</instrument><instrument><name>Empty</name>"
                             "<layer><filename>gone.wav</filename></layer></instrument>");
    const ProcessResult imported = import(kit.folder(), home, "small");
    // A skipped layer is no reason to refuse the kit as long as something in it can play. The
    // Hostile case "no sample plays" is the other side of this rule.
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_NE(imported.out.find("skipped: the layer \"gone.wav\", whose sample is missing"), std::string::npos)
        << imported.out;
    EXPECT_NE(imported.out.find("skipped: the layer \"noise.wav\", whose sample is not a sound file"),
              std::string::npos)
        << imported.out;
    EXPECT_NE(imported.out.find("\"Empty\": silent"), std::string::npos) << imported.out;
    const auto preset = openSettingsFile(home.path() + "small/preset.ini");
    EXPECT_EQ(preset->value("button1x1/data").toString(), "!a.wav");
    // Layers that were left out must not leave a numbered key behind, since a reader would look
    // for a sample that is not there.
    EXPECT_FALSE(preset->contains("button1x1/data2"));
    // An instrument that lost all its layers keeps its pad and its label but gets no action, so
    // the pads after it would not move up.
    EXPECT_FALSE(preset->contains("button2x1/action"));
    EXPECT_EQ(preset->value("button2x1/label").toString(), "Empty");
    const ProcessResult checked = run(TAMBRIX_CHECK_BIN, {home.path().toStdString(), "small"});
    EXPECT_NE(checked.out.find("No problems"), std::string::npos) << checked.out;
}

TEST(Import, ReplaceSwapsAnExistingPresetWhole)
{
    TestHome home;
    home.write("kit/preset.ini", "[Global]\ncolumns=1\n");
    // No file of this name is in the kit, so its fate tells a folder that was swapped from one
    // that was merely written over.
    home.write("kit/old.wav", "old");
    const ProcessResult refused = import(HYDROGEN_KITS "/HardElectro1", home, "kit");
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    // A refusal without `--replace` must leave the old preset's files alone.
    EXPECT_EQ(home.read("kit/old.wav"), "old");

    const ProcessResult replaced = import(HYDROGEN_KITS "/HardElectro1", home, "kit", {"--replace"});
    ASSERT_EQ(replaced.exitStatus, 0) << replaced.err;
    EXPECT_FALSE(QFileInfo::exists(home.path() + "kit/old.wav"));
    EXPECT_TRUE(QFileInfo(home.path() + "kit/CHH_1.flac").isFile());
    // Hidden entries are listed too, so that a working copy or the old folder set aside under
    // another name would show up.
    QStringList left = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList({"kit"}));
}

// Links into a folder that the replacing removes would dangle at once.
TEST(Import, LinksIntoThePresetBeingReplacedAreRefused)
{
    TestHome home;
    // The kit lies in kits/small of the home. Asking for a preset called "kits" therefore makes
    // the folder to be replaced the one that holds the kit.
    const SmallKit kit(home, "<instrument><name>Kick</name><filename>a.wav</filename></instrument>");
    const ProcessResult refused = import(kit.folder(), home, "kits", {"--link", "--replace"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("the kit lies inside the preset \"kits\""), std::string::npos) << refused.err;
    EXPECT_TRUE(QFileInfo(kit.folder() + "/a.wav").isFile());
    // Copies are made before the old folder goes, so replacing works.
    const ProcessResult copied = import(kit.folder(), home, "kits", {"--replace"});
    ASSERT_EQ(copied.exitStatus, 0) << copied.err;
    // The sample now lies directly in the new preset, while the kit it was copied from went away
    // with the old folder.
    EXPECT_TRUE(QFileInfo(home.path() + "kits/a.wav").isFile());
    EXPECT_FALSE(QFileInfo::exists(kit.folder()));
}

// --- Hostile kits: each is refused with a line that names the fault, and the
// home directory and the places an entry aims at stay as they were.

struct Entry
{
    // The defaults make a plain file out of a path and its contents, so the cases below spell out
    // only what is unusual.
    Entry(std::string path_, std::string contents_, mode_t type_ = AE_IFREG, std::string link_ = {},
          bool hardlink_ = false)
        : path(std::move(path_))
        , contents(std::move(contents_))
        , type(type_)
        , link(std::move(link_))
        , hardlink(hardlink_)
    { }
    std::string path;
    std::string contents;
    mode_t type;
    std::string link; // symbolic link target, or hard link source
    // A flag of its own is needed because a hard link has no file type: `type` stays AE_IFREG for
    // it.
    bool hardlink;
};

// A gzip-compressed tar archive of the entries, written with libarchive so
// that the test can write what tar itself would refuse.
void writeArchive(const QString& file, const std::vector<Entry>& entries)
{
    // The function returns nothing because ASSERT_EQ can only be used in a void function;
    // `archiveOf` wraps it for callers that need the path. A failed ASSERT leaves this function
    // only, not the calling test.
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(file).constData()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        // The hard link is asked about first, because its type alone would make it look like a
        // regular file.
        if (e.hardlink)
            archive_entry_set_hardlink(entry, e.link.c_str());
        else if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.c_str());
        // The size in a header tells a reader how many bytes follow. Links and fifos carry none,
        // so they must declare 0.
        archive_entry_set_size(entry, e.type == AE_IFREG && !e.hardlink ? la_int64_t(e.contents.size()) : 0);
        archive_write_header(a, entry);
        if (e.type == AE_IFREG && !e.hardlink)
            archive_write_data(a, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The bytes of a sample that can be played, for putting into an archive or a folder without a
// SmallKit.
std::string sampleBytes()
{
    TestHome scratch;
    scratch.writeSample("s.wav");
    return scratch.read("s.wav").toStdString();
}

// A small kit with nothing wrong in it, provided kick.wav lies beside it. The cases below add
// their fault to it, or leave the sample out.
const std::string kitXml = "<drumkit_info><name>K</name><instrumentList><instrument><name>Kick</name>"
                           "<filename>kick.wav</filename></instrument></instrumentList></drumkit_info>";

// The inner elements start below three others, so `nested(100)` is 103 levels deep. The tags are
// balanced, which leaves the depth as the only fault of the XML.
std::string nested(int depth)
{
    std::string xml = "<drumkit_info><instrumentList><instrument><name>x</name><filename>kick.wav</filename>";
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml + "</instrument></instrumentList></drumkit_info>";
}

// A tar header alone that claims a file of 3 GiB: the unpacking must stop at
// the header, not after writing gigabytes.
void writeHugeEntryArchive(const QString& file)
{
    // Two tar blocks of 512 bytes: the header and a block of zeros. `writeArchive` cannot make
    // this, since it takes the size from the contents it is given.
    std::array<char, 1024> block{};
    std::snprintf(block.data(), 100, "K/huge.wav");
    std::snprintf(block.data() + 100, 8, "%07o", 0644);
    std::snprintf(block.data() + 108, 8, "%07o", 0);
    std::snprintf(block.data() + 116, 8, "%07o", 0);
    // Size field: eleven octal digits and a closing zero byte. 3 GiB is 30000000000 in octal,
    // which just fits.
    std::snprintf(block.data() + 124, 12, "%011llo", 3ULL << 30);
    std::snprintf(block.data() + 136, 12, "%011o", 0);
    block[156] = '0';
    std::memcpy(block.data() + 257, "ustar", 6);
    std::memcpy(block.data() + 263, "00", 2);
    // The checksum is defined as the sum over the header with its own field filled with spaces. So
    // the field is blanked after all the others are set and before the summing; any later change
    // to the header would make the sum wrong.
    std::memset(block.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(block[std::size_t(i)]);
    // Six digits and a zero byte go over the first seven spaces and the eighth stays, which is the
    // usual form of this field. Six octal digits are enough, as 512 x 255 is 377000 in octal.
    std::snprintf(block.data() + 148, 8, "%06o", sum);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(block.data(), qint64(block.size()));
}

struct HostileCase
{
    // Also becomes the test's name once other characters are replaced, so it must stay unique
    // after that.
    const char* name;
    // Makes the kit in `scratch` (a folder outside the home) and returns the
    // path to give tambrix-import.
    std::function<QString(const QString& scratch)> make;
    // Searched for within standard error, so the wording around it may change without breaking the
    // case.
    const char* said;           // part of the refusal on standard error
    const char* preset = "new"; // the preset name asked for
};

// googletest finds this overload through the type's namespace and prints the case by name;
// otherwise it would dump the bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class Hostile : public testing::TestWithParam<HostileCase>
{ };

TEST_P(Hostile, IsRefusedAndChangesNothing)
{
    const HostileCase& c = GetParam();
    QTemporaryDir scratch;
    // The unpacking folder lies two levels down, so that an entry that climbs a step or two still
    // ends up inside the scratch folder. It is made before the snapshot and so belongs to the
    // expected state.
    ASSERT_TRUE(QDir().mkpath(scratch.path() + "/unpack/here"));
    const QString kit = c.make(scratch.path());
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=drums\n");
    // The preset that the case "existing preset" asks for.
    home.write("taken/preset.ini", "[Global]\n");
    // Both snapshots are taken after the kit is made and before the import runs, so any difference
    // later is the importer's doing.
    const auto before = snapshot(home.path());
    const auto scratchBefore = snapshot(scratch.path());

    // The unpacking folder lies in the scratch folder too, so that whatever
    // climbs out of it lands where the snapshot sees it.
    const ProcessResult imported = import(kit, home, c.preset, {}, scratch.path() + "/unpack/here");
    EXPECT_EQ(imported.exitStatus, 1) << imported.out;
    EXPECT_NE(imported.err.find(c.said), std::string::npos) << imported.err;
    // The report belongs to a successful import; a refusal speaks on standard error only.
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(snapshot(home.path()), before);
    // This also proves that the importer cleared away what it had unpacked before it met the
    // fault.
    EXPECT_EQ(snapshot(scratch.path()), scratchBefore);
}

QString archiveOf(const QString& scratch, const std::vector<Entry>& entries)
{
    const QString file = scratch + "/kit.h2drumkit";
    writeArchive(file, entries);
    return file;
}

// With `withSample` false the kit is well-formed but kick.wav is missing, which leaves it with
// nothing to play.
QString folderKit(const QString& scratch, const std::string& xml, bool withSample = true)
{
    const QString folder = scratch + "/kit";
    QDir().mkpath(folder);
    QFile out(folder + "/drumkit.xml");
    out.open(QIODevice::WriteOnly);
    out.write(xml.data(), qint64(xml.size()));
    if (withSample) {
        QFile sample(folder + "/kick.wav");
        sample.open(QIODevice::WriteOnly);
        const std::string bytes = sampleBytes();
        sample.write(bytes.data(), qint64(bytes.size()));
    }
    return folder;
}

INSTANTIATE_TEST_SUITE_P(
    Kits, Hostile,
    testing::Values(
        HostileCase{
            "entry climbing out",
            [](const QString& s) {
                // The good entries come first, so the refusal may come when part of the kit is
                // already unpacked, and that part must be gone afterwards.
                return archiveOf(s, {{"K/drumkit.xml", kitXml}, {"K/kick.wav", sampleBytes()}, {"../evil", "x"}});
            },
            "would land outside the kit's folder"},
        HostileCase{"absolute entry",
                    [](const QString& s) {
                        // The absolute path points into the scratch folder, so a file written
                        // there would show in the snapshot and touch nothing else on the machine.
                        return archiveOf(s, {{"K/drumkit.xml", kitXml}, {(s + "/evil").toStdString(), "x"}});
                    },
                    "would land outside the kit's folder"},
        HostileCase{"symlink out",
                    [](const QString& s) {
                        return archiveOf(s, {{"K/drumkit.xml", kitXml}, {"K/kick.wav", "", AE_IFLNK, "/etc/passwd"}});
                    },
                    "symbolic link \"K/kick.wav\" to \"/etc/passwd\""},
        HostileCase{"relative symlink climbing out",
                    [](const QString& s) {
                        // The path of the third entry looks harmless, as it has no ".." in it. It
                        // leaves the folder only by going through the link that the second entry
                        // makes.
                        return archiveOf(
                            s, {{"K/drumkit.xml", kitXml}, {"K/up", "", AE_IFLNK, "../../.."}, {"K/up/evil", "x"}});
                    },
                    "outside the kit's folder"},
        HostileCase{"hard link out",
                    [](const QString& s) {
                        // The type stays AE_IFREG and the last argument marks the hard link; the
                        // fourth is the file it would be linked to.
                        return archiveOf(
                            s, {{"K/drumkit.xml", kitXml}, {"K/kick.wav", "", AE_IFREG, "../../etc/passwd", true}});
                    },
                    "hard link \"K/kick.wav\""},
        // Such a name cannot be told apart from others once read as text,
        // nor its file found again to be cleared away.
        HostileCase{"entry named in bytes that are not UTF-8",
                    [](const QString& s) {
                        // The bytes FF and FE cannot occur anywhere in UTF-8.
                        return archiveOf(s, {{"K/drumkit.xml", kitXml}, {"K/kick\xff\xfe\x03.wav", sampleBytes()}});
                    },
                    "whose name is not UTF-8"},
        HostileCase{"fifo",
                    [](const QString& s) {
                        return archiveOf(s, {{"K/drumkit.xml", kitXml}, {"K/kick.wav", "", AE_IFIFO}});
                    },
                    "neither a file nor a folder"},
        HostileCase{"entry of 3 GiB",
                    [](const QString& s) {
                        const QString file = s + "/huge.h2drumkit";
                        writeHugeEntryArchive(file);
                        return file;
                    },
                    "unpacks to more than 2 GiB"},
        HostileCase{"not an archive",
                    [](const QString& s) {
                        // The file is closed, and so written out, when `f` goes out of scope on
                        // return, before the importer is started.
                        QFile f(s + "/kit.h2drumkit");
                        f.open(QIODevice::WriteOnly);
                        f.write("just text, no tar");
                        return f.fileName();
                    },
                    "is not a readable tar archive"},
        HostileCase{"archive without a kit",
                    [](const QString& s) {
                        return archiveOf(s, {{"K/readme.txt", "hello"}});
                    },
                    "holds no drumkit.xml"},
        HostileCase{
            "huge xml",
            [](const QString& s) { return folderKit(s, kitXml + "<!--" + std::string(5 * 1024 * 1024, 'x') + "-->"); },
            "larger than 4 MiB"},
        HostileCase{"deep xml", [](const QString& s) { return folderKit(s, nested(100)); },
                    "nests elements deeper than 32 levels"},
        HostileCase{"deep xml in an archive",
                    [](const QString& s) {
                        // Seven bytes for each level make about 700 KB, well below the 4 MiB
                        // limit, so it is the depth and not the size that gets this kit refused.
                        return archiveOf(s, {{"K/drumkit.xml", nested(100000)}});
                    },
                    "nests elements deeper"},
        HostileCase{"entity bomb",
                    [](const QString& s) {
                        // Each entity holds ten of the one before it, so a9 would grow to a
                        // thousand million times "lol", some 3 GB, from a file of well under a
                        // kilobyte.
                        std::string xml = "<!DOCTYPE k [<!ENTITY a0 \"lol\">";
                        for (int i = 1; i < 10; ++i) {
                            xml += "<!ENTITY a" + std::to_string(i) + " \"";
                            for (int j = 0; j < 10; ++j)
                                xml += "&a" + std::to_string(i - 1) + ";";
                            xml += "\">";
                        }
                        return folderKit(s, xml + "]><drumkit_info><name>&a9;</name></drumkit_info>");
                    },
                    "is not well-formed XML"},
        HostileCase{"broken xml", [](const QString& s) { return folderKit(s, "<drumkit_info><name>"); },
                    "is not well-formed XML"},
        HostileCase{"other xml", [](const QString& s) { return folderKit(s, "<html></html>"); },
                    "root element is <html>"},
        HostileCase{"no instruments",
                    [](const QString& s) {
                        // The XML is sound and has the right root, but its list is empty.
                        return folderKit(s, "<drumkit_info><name>K</name><instrumentList/></drumkit_info>");
                    },
                    "holds no instruments"},
        HostileCase{"no sample plays", [](const QString& s) { return folderKit(s, kitXml, false); },
                    "no instrument of the kit has a sample that can be played"},
        HostileCase{"sample outside the kit",
                    [](const QString& s) {
                        // A path out of the kit refuses the whole kit, unlike a sample that is
                        // merely missing, which only costs its layer.
                        return folderKit(s, "<drumkit_info><instrumentList><instrument><filename>../kick.wav"
                                            "</filename></instrument></instrumentList></drumkit_info>");
                    },
                    "outside the kit's folder"},
        HostileCase{"absolute sample",
                    [](const QString& s) {
                        return folderKit(s, "<drumkit_info><instrumentList><instrument><filename>/etc/passwd"
                                            "</filename></instrument></instrumentList></drumkit_info>");
                    },
                    "outside the kit's folder"},
        HostileCase{"preset name with a slash", [](const QString& s) { return folderKit(s, kitXml); },
                    "is not a plain folder name", "a/b"},
        HostileCase{"preset name ..", [](const QString& s) { return folderKit(s, kitXml); },
                    "is not a plain folder name", ".."},
        HostileCase{"hidden preset name", [](const QString& s) { return folderKit(s, kitXml); },
                    "is not a plain folder name", ".kit"},
        HostileCase{"existing preset", [](const QString& s) { return folderKit(s, kitXml); }, "already exists",
                    "taken"},
        HostileCase{"kit that is not there", [](const QString& s) { return s + "/nothing"; }, "does not exist"}),
    [](const testing::TestParamInfo<HostileCase>& info) {
        // The same rule as for the Debian kits: a case whose name differs from another only in
        // spaces or punctuation would give a duplicate test name.
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The cap counts every entry together, whatever each one claims alone: two
// entries under it that together exceed it stop the second.
TEST(KitArchive, StopsAtTheCapOverAllEntries)
{
    QTemporaryDir scratch;
    // The unpacking changes the working folder of this very process, as it is called directly
    // here. Were it not put back, later tests would run in a folder that is removed with
    // `scratch`.
    const QString workingFolder = QDir::currentPath();
    const QString archive = scratch.path() + "/kit.h2drumkit";
    // Each file is 600 KiB, so one fits under the first cap of 1024 KiB, but the two together make
    // 1200 KiB. Both fit under the second cap of 2048 KiB.
    writeArchive(archive, {{"K/a.wav", std::string(600 * 1024, 'a')}, {"K/b.wav", std::string(600 * 1024, 'b')}});
    ASSERT_TRUE(QDir().mkdir(scratch.path() + "/into"));
    // The function returns the reason for a refusal, or an empty string when all went well. The
    // text names the cap it was given, 1 MiB here against 2 GiB in the program.
    EXPECT_EQ(unpackKitArchive(archive, scratch.path() + "/into", 1 << 20).toStdString(), "unpacks to more than 1 MiB");
    ASSERT_TRUE(QDir().mkdir(scratch.path() + "/roomy"));
    EXPECT_EQ(unpackKitArchive(archive, scratch.path() + "/roomy", 2 << 20).toStdString(), "");
    // The second file is the one that the smaller cap stops, so its full size shows that nothing
    // was cut off.
    EXPECT_EQ(QFileInfo(scratch.path() + "/roomy/K/b.wav").size(), 600 * 1024);
    // The unpacking works inside its folder and comes back out either way.
    EXPECT_EQ(QDir::currentPath(), workingFolder);
}

} // namespace
