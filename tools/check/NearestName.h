#pragma once

#include <QString>
#include <QStringList>

// The candidate closest to name by edit distance, when it is close enough to
// be a likely typing mistake (a third of the name's letters, at least two);
// empty text otherwise. Letter case counts as a difference of its own.
QString nearestName(const QString& name, const QStringList& candidates);
