/*
 * Keeps the grid message as one JSON text per cell plus the joined whole, so a small change
 * rewrites only the cells it touches. The grid is brought up to date first, then the cell texts,
 * then the whole, since joining copies whatever the cell texts hold.
 */
#include "PadGridMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

const QString& PadGridMessage::of(QSoundButtons& buttons, const std::set<QString>* changedGroups)
{
    std::vector<bool> changed;
    // False also when the grid's size, orientation or mode has changed; everything is then rebuilt
    // below.
    if (read_ && changedGroups && rereadPadCells(grid_, buttons, *changedGroups, changed)) {
        bool any = false;
        for (std::size_t i = 0; i < changed.size(); ++i)
            if (changed[i]) {
                writeCell(i);
                any = true;
            }
        // With no cell changed, the text of the last call still holds.
        if (any)
            join();
        return text_;
    }
    grid_ = currentPadGrid(buttons);
    read_ = true;
    cells_.assign(std::size_t(grid_.across) * std::size_t(grid_.down), QString());
    for (std::size_t i = 0; i < cells_.size(); ++i)
        writeCell(i);
    join();
    return text_;
}

void PadGridMessage::writeCell(std::size_t index)
{
    const int across = grid_.across;
    // With 8 across, index 10 is row 1, column 2; with 0 across there are no cells, so nothing
    // divides by zero.
    const PadCell& cell = grid_.rows[int(index / std::size_t(across))][int(index % std::size_t(across))];
    // A negative note goes out as null.
    QJsonObject pad{{"button", cell.button},
                    {"label", cell.label},
                    {"empty", cell.empty},
                    {"note", cell.note < 0 ? QJsonValue() : QJsonValue(cell.note)}};
    if (!cell.pitch.isEmpty())
        pad.insert(QStringLiteral("pitch"), cell.pitch);
    cells_[index] = QString::fromUtf8(QJsonDocument(pad).toJson(QJsonDocument::Compact));
}

void PadGridMessage::join()
{
    // As QJsonDocument writes the whole object compact: its keys in order,
    // the cells' texts as they are.
    QString text = QStringLiteral("{\"across\":") + QString::number(grid_.across) + QStringLiteral(",\"down\":") +
                   QString::number(grid_.down) + QStringLiteral(",\"rows\":[");
    // 16 is the length of the closing piece; each row adds two brackets and a comma.
    int size = text.size() + 16;
    for (const QString& cell : cells_)
        size += cell.size() + 1;
    text.reserve(size + grid_.down * 3);
    for (int y = 0; y < grid_.down; ++y) {
        if (y > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('[');
        for (int x = 0; x < grid_.across; ++x) {
            if (x > 0)
                text += QLatin1Char(',');
            text += cells_[std::size_t(y) * std::size_t(grid_.across) + std::size_t(x)];
        }
        text += QLatin1Char(']');
    }
    text += QStringLiteral("],\"type\":\"grid\"}");
    text_ = std::move(text);
}
