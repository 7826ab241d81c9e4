#include "LogLines.h"
#include "LoggedDuring.h"
#include "MidiInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// More notes at once than the queue to the event loop holds, as a flood
// within one cycle of the input's thread brings them: the queue takes what
// fits, the rest is dropped and counted, in one line, and what was taken
// arrives whole and in order. Memory does not grow with the flood.
TEST(MidiInputQueue, NotesBeyondTheQueueAreDroppedAndSaid)
{
    std::vector<int> notes;
    MidiInput input([&notes](const MidiNoteEvent& event) { notes.push_back(event.note * 1000 + event.velocity); }, 10);
    const QStringList lines = logLines(loggedDuring([&] {
        const std::size_t flood = 3 * MidiInput::kQueueCapacity;
        for (std::size_t i = 0; i < flood; ++i) {
            const std::uint8_t message[] = {0x99, std::uint8_t(i % 128), std::uint8_t(1 + i % 127)};
            input.take(message, sizeof message);
        }
        // Another channel, and no notes at all: nothing to queue or drop.
        const std::uint8_t other[] = {0x90, 60, 100, 0xF8};
        input.take(other, sizeof other);
        QElapsedTimer timer;
        timer.start();
        while (notes.size() < MidiInput::kQueueCapacity && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }));
    ASSERT_EQ(notes.size(), MidiInput::kQueueCapacity);
    for (std::size_t i = 0; i < notes.size(); ++i)
        ASSERT_EQ(notes[i], int(i % 128) * 1000 + int(1 + i % 127)) << i;
    EXPECT_EQ(input.droppedNotes(), 2 * MidiInput::kQueueCapacity);
    EXPECT_EQ(lines, QStringList({"MIDI input: 2048 notes dropped: they came faster than the server could play them"}));

    // Room again: the next note arrives.
    const std::uint8_t next[] = {0x99, 36, 100};
    input.take(next, sizeof next);
    QElapsedTimer timer;
    timer.start();
    while (notes.size() == MidiInput::kQueueCapacity && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(notes.back(), 36100);
}

} // namespace
