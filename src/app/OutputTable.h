#pragma once

#include <QString>

// The sound system output type for a [System] output name. Names are compared
// whole and case-sensitively; any other text selects autodetection (0).
int outputTypeFromName(const QString& name);
