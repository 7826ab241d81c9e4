#pragma once

#include <QString>

// Why a settings file cannot be read, or an empty string when it can. Only a
// regular file counts: a directory or a FIFO where an ini file should be is
// reported, never opened (a FIFO would block the start-up for ever).
QString settingsFileProblem(const QString& path);
