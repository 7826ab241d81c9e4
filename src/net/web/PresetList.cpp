/*
 * Lists the direct subfolders of home that hold preset.ini as a file; a folder of that name does
 * not count.
 */
#include "PresetList.h"

#include <QDir>
#include <QFileInfo>

QStringList presetNames(const QString& home)
{
    QStringList names;
    const QDir directory(home);
    for (const QString& name : directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(directory.filePath(name + "/preset.ini")).isFile())
            names << name;
    return names;
}
