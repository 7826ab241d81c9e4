#pragma once

#include <QString>

// Opens a sample with libsndfile and decodes its first frames, as far as
// needed to know the server will load it. Returns an empty text when it can,
// else why not ("is missing", "is not a sound file libsndfile reads: ...").
QString sampleProblem(const QString& path);
