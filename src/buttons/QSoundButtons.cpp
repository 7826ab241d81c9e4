#include "QSoundButtons.h"

#include "ButtonGrid.h"
#include "PadPressCache.h"
#include "PresetLoading.h"
#include "PresetSwitching.h"

// rows and columns are written by the start-up sequence before any operation
// runs; they start at 0 (a grid without buttons) so that nothing ever reads an
// indeterminate value.
QSoundButtons::QSoundButtons(QCoreApplication*)
    : QObject(nullptr)
    , rows(0)
    , columns(0)
    , pressCache_(std::make_unique<PadPressCache>())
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

void QSoundButtons::changePreset(const QString& name)
{
    ::changePreset(name);
}
