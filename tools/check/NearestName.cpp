#include "NearestName.h"

#include <algorithm>
#include <vector>

namespace {

int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            // A difference of letter case alone costs less than another letter.
            const int change = a[i - 1] == b[j - 1] ? 0 : (a[i - 1].toLower() == b[j - 1].toLower() ? 1 : 2);
            row[j] = std::min({above + 2, row[j - 1] + 2, diagonal + change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

QString nearestName(const QString& name, const QStringList& candidates)
{
    // Costs are doubled above: two per letter added, left out or changed.
    const int limit = 2 * std::max(2, int(name.size()) / 3);
    QString best;
    int bestDistance = limit + 1;
    for (const QString& candidate : candidates) {
        const int distance = editDistance(name, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
