#pragma once

// The import of one Hydrogen drum kit into a new preset folder. Everything is
// made in a hidden folder beside the target and renamed into place at the
// end, so a refused or failed import leaves nothing half-made.

#include "ImportRequest.h"

#include <QString>
#include <QStringList>

// The grid the pads are laid out in: four pads to a row, as on the pad
// controllers and drum machines a drummer knows (4 x 4 banks), and narrow
// enough that a phone held upright shows large pads.
constexpr int kImportColumns = 4;
// The most layers a pad reads.
constexpr int kMaxPadLayers = 32;

struct ImportOutcome
{
    QString error;      // empty: imported
    QStringList report; // what was made, what changed, what was left out
};

ImportOutcome importKit(const ImportRequest& request);

// A preset name the tool accepts: one plain folder name.
bool plainFolderName(const QString& name);

// A sample's name in the preset folder: the characters that a sample path of
// preset.ini reads as themselves ("!" and "%" are placeholders there, "," splits
// a list) are kept, others become "_".
QString presetSampleName(const QString& kitFileName);
