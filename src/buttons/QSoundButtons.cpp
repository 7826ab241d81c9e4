#include "QSoundButtons.h"

#include "ButtonGrid.h"
#include "PresetLoading.h"
#include "PresetSwitching.h"

// rows and columns are written by the start-up sequence before any operation
// runs; they start at 0 (a grid without buttons) so that nothing ever reads an
// indeterminate value.
QSoundButtons::QSoundButtons(QCoreApplication*)
    : QObject(nullptr)
    , rows(0)
    , columns(0)
{ }

QSoundButtons::~QSoundButtons() = default;

QString QSoundButtons::buttonGroupName(int button)
{
    return ::buttonGroupName(button, columns);
}

int QSoundButtons::buttonFromGroupName(const QString& suffix)
{
    return ::buttonFromGroupName(suffix, columns);
}

void QSoundButtons::preloadSounds()
{
    ::preloadSounds(rows, columns);
}

// The velocity is taken where every way in can give one; the sound does not
// follow it yet.
void QSoundButtons::play(int button, int)
{
    play(button);
}

void QSoundButtons::changePreset(const QString& name)
{
    ::changePreset(name);
}
