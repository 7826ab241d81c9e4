#pragma once

#include <QString>

// The sound system output type for a [System] output name. Names are compared
// whole and case-sensitively; any other text selects autodetection (0).
int outputTypeFromName(const QString& name);

// Whether the table knows the name; an unknown one means autodetection, and
// the start-up says so rather than let a typing mistake pass in silence.
bool knownOutputName(const QString& name);

// Every name of the table, in its order, for messages.
QString outputNameList();

// What the log says after an output that cannot be opened: that there is no
// sound, and what to try, with the output names this build of the sound
// system can use on this machine.
QString noSoundAdvice(const QString& output);
