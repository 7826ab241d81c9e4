#pragma once

#include <QString>
#include <QVector>

#include <set>
#include <vector>

class QSoundButtons;

// One pad of the page: its button number as datagrams count it, its short
// name, whether the preset gives it anything to do, and the MIDI note that
// plays it from MIDI input (-1 for none).
struct PadCell
{
    int button = 0;
    QString label;
    bool empty = true;
    int note = -1;
    // The note the pad plays its sample at ([buttonCxR] note), when it is not
    // the sample's own (C-5): it tells apart pads that share a sample.
    QString pitch;
};

// The grid as the page draws it, row by row from the top. The first number of
// a button's group suffix always runs across: columns across in portrait,
// rows across with [Global] landscape on, as the phone shows them.
struct PadGrid
{
    int across = 0;
    int down = 0;
    QVector<QVector<PadCell>> rows;
    // What the cells were read for: the buttons' grid, [Global] landscape
    // and the mode.
    int columns = 0;
    int buttonRows = 0;
    bool landscape = false;
    bool midiMode = false;
};

// The pads of the current preset, read from presetSettings now. A grid larger
// than the page can show (more than kMaxSide a side) is cut to that size.
constexpr int kMaxSide = 64;
PadGrid currentPadGrid(QSoundButtons& buttons);

// After a reload that changed only the pad groups named ("buttonNxM"):
// reads again the cells of those groups and looks up every cell's note
// again (a midinote may move another pad's), so that grid comes out as
// currentPadGrid would read it now, at the cost of the groups changed
// rather than of the page. changed: the cells that differ, row by row from
// the top. False, grid as it was, when it was read for other buttons, another
// orientation or mode, and all is to be read anew.
bool rereadPadCells(PadGrid& grid, QSoundButtons& buttons, const std::set<QString>& groups, std::vector<bool>& changed);

// The name a pad shows: [buttonCxR] label when set, else the file name of the
// sample without its extension (sound mode), or the first message of midiplay
// (MIDI mode); empty for a pad with nothing to do.
QString padLabel(const QString& label, const QString& action, const QString& data, const QString& midiplay,
                 bool midiMode);
