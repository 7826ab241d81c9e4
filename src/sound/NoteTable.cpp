#include "NoteTable.h"

#include <cmath>

namespace {

std::array<NoteEntry, 128> makeNoteTable()
{
    static const char* const notes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::array<NoteEntry, 128> table;
    for (int i = 0; i < 128; ++i) {
        // Entry 0 is four semitones below "C-0"; "C-5" (entry 64) plays as recorded.
        const int semitone = i - 4;
        const int octave = semitone >= 0 ? semitone / 12 : -1;
        const int note = (semitone + 12) % 12;
        QString name = QString::fromLatin1(notes[note]);
        if (name.size() == 1)
            name += '-'; // a natural note has "-" where a sharp has "#": "C-5", "C#5"
        name += QString::number(octave);
        table[i] = NoteEntry{name, static_cast<float>(std::exp2((i - 64) / 12.0))};
    }
    return table;
}

} // namespace

const std::array<NoteEntry, 128> noteTable = makeNoteTable();

void noteLookup(float& ratio, const QString& name)
{
    for (const NoteEntry& entry : noteTable) {
        if (entry.name == name) {
            ratio = entry.ratio;
            return;
        }
    }
}
