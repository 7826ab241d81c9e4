#pragma once

#include <QString>

#include <array>

struct NoteEntry
{
    QString name;
    float ratio;
};

// The 128 note names from "G#-1" to "D#10" and their playback-rate ratios,
// "C-5" being 1.0.
extern const std::array<NoteEntry, 128> noteTable;

// Stores the ratio of the note called name into ratio; leaves ratio alone when
// the table has no such name.
void noteLookup(float& ratio, const QString& name);
