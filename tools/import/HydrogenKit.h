#pragma once

// A Hydrogen drum kit as its drumkit.xml describes it: the instruments in the
// kit's order, each with its velocity layers. Both schemas are read: the older
// one with layers (or one filename) right in the instrument, and the newer one
// with layers inside instrumentComponent.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct KitLayer
{
    QString file; // as written in the kit: relative to the kit's folder
    double min = 0.0;
    double max = 1.0;
    double gain = 1.0;
    double pitch = 0.0; // semitones
};

struct KitInstrument
{
    QString name;
    double volume = 1.0;
    double gain = 1.0;
    bool hasPanLR = false;
    double panL = 1.0;
    double panR = 1.0;
    bool hasPan = false;
    double pan = 0.0; // -1 left .. 1 right
    double pitchOffset = 0.0;
    int muteGroup = -1;
    bool muted = false;
    bool applyVelocity = true; // false: every hit at the same level
    QString selection;         // how alternates are picked, as the kit says ("RANDOM", ...)
    std::vector<KitLayer> layers;
    // What the instrument uses that a pad cannot carry, one short phrase each
    // ("filter", "random pitch 0.42", ...).
    QStringList notCarried;
};

struct HydrogenKit
{
    QString name;
    QString author;
    QString license;
    std::vector<KitInstrument> instruments;
};

// Limits on what a kit file may be: far beyond any real kit (the largest of
// Debian's kits is under 40 KB, 82 instruments, 5 layers deep), small enough
// that a hostile file cannot take the machine's memory or stack.
constexpr qint64 kMaxKitXmlBytes = 4 * 1024 * 1024;
constexpr int kMaxKitXmlDepth = 32;
constexpr int kMaxKitInstruments = 512;
constexpr int kMaxKitLayersRead = 256; // per instrument; more is refused

struct KitReadResult
{
    HydrogenKit kit;
    QString error; // empty: the kit was read
};

// Reads drumkit.xml from memory. Never throws; a file that is not a kit (bad
// XML, too big, too deep, no instruments) gives an error that says why.
KitReadResult readHydrogenKit(const QByteArray& xml);
