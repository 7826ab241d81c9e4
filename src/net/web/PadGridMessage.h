#pragma once

#include "PadGrid.h"

#include <QString>

#include <set>
#include <vector>

class QSoundButtons;

// The grid message the pages get ({"type":"grid",...}, each cell as
// {"button":N,"empty":B,"label":"...","note":M} with "pitch" when it has
// one), kept between reloads: after a save that changed a few pad groups
// only their cells are read and written again, so a big preset's save does
// not hold the event loop for the whole page.
class PadGridMessage
{
public:
    // The message for the preset now in place. changedGroups: the pad
    // groups ("buttonNxM") changed since the last call; null when anything
    // may have, and all is read anew.
    const QString& of(QSoundButtons& buttons, const std::set<QString>* changedGroups);

private:
    void writeCell(std::size_t index);
    void join();

    bool read_ = false;
    PadGrid grid_;
    std::vector<QString> cells_; // each cell's text, row by row from the top
    QString text_;
};
