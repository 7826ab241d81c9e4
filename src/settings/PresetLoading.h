#pragma once

#include <QString>

// Loads the sample of every "play" button of a rows x columns grid into the
// sound engine, with its loop mode and note.
void preloadSounds(int rows, int columns);

// Replaces every %name% in text by the value of name in the preset's [Keyword]
// group, when that value is not empty.
void expandKeywords(QString& text);
