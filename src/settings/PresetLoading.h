#pragma once

#include <QString>

// Loads the sample of every "play" button of a rows x columns grid into the
// sound engine, with its loop mode and note.
void preloadSounds(int rows, int columns);

// The longest path that keyword expansion may produce: the longest path the
// system can open (PATH_MAX), so nothing longer could name a sample anyway.
constexpr int kMaxExpandedLength = 4096;

// Replaces every %name% in text by the value of name in the preset's [Keyword]
// group, when that value is not empty. Returns false, leaving text as it was,
// when the result would grow past kMaxExpandedLength characters.
bool expandKeywords(QString& text);
