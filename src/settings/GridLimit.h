#pragma once

#include <QString>
#include <QtGlobal>

// Button numbers travel in 16 bits (a datagram's button, an OSC pad, the pad
// page's), so no controller can reach a pad beyond 65535. A grid of more pads
// than that is refused wherever a preset is read: at start-up, on a reload,
// and by the tools. The limit also bounds whatever work a grid costs.
constexpr qint64 kMaxGridButtons = 65535;

// The pads of a rows x columns grid, taken in 64 bits so that no product
// overflows; 0 when rows or columns is below 1 (a grid without pads).
qint64 gridButtonCount(int rows, int columns);

// Empty when a controller can address every pad of the grid, else why not,
// as a phrase to follow a preset's name: "has a grid of 4 columns x 4000000
// rows = 16000000 pads, more than the 65535 a controller can address".
QString gridSizeProblem(int rows, int columns);
