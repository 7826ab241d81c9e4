#include "PadGridMessage.h"

#include "LoggedDuring.h"
#include "MidiPadMap.h"
#include "PresetSections.h"
#include "QSoundButtons.h"
#include "SettingsHome.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// 70 x 3 pads: the page shows 64 across, so pad 70x1 is not on it.
QByteArray grid()
{
    QByteArray text = "[Global]\ncolumns=70\nrows=3\n";
    for (int column = 1; column <= 70; ++column)
        text += "[button" + QByteArray::number(column) + "x1]\naction=play\ndata=!pad" + QByteArray::number(column) +
                ".wav\n";
    return text + "[button2x2]\nlabel=Snare\nnote=D-5\n";
}

// A save that changed a few pad groups re-reads only their cells, and the
// page gets what a full read of the new file gives, a cell's text as
// QJsonDocument writes it; notes that other pads' midinotes move come along.
TEST(PadGridMessage, AfterASaveTheCellsReadAgainGiveWhatAFullReadGives)
{
    const QByteArray before = grid();
    struct Case
    {
        const char* what;
        QByteArray from, to; // what the save replaced in the text
    };
    const Case cases[] = {
        {"a label", "label=Snare\n", "label=\"Sn\\\"are\" \xc3\xa9\n"},
        {"a pitch", "data=!pad1.wav\n", "data=!pad1.wav\nnote=E-5\n"},
        {"a pad takes pad 1's default note", "data=!pad3.wav\n", "data=!pad3.wav\nmidinote=36\n"},
        {"a group gone", "[button2x2]\nlabel=Snare\nnote=D-5\n", ""},
        {"a group comes", "[button2x2]", "[button3x3]\naction=stop\n[button2x2]"},
        {"a pad off the page", "data=!pad70.wav\n", "data=!pad70.wav\nlabel=Far\n"},
        {"a group spelt otherwise", "[button2x2]", "[button02x2]\nlabel=Other\n[button2x2]"},
    };
    QSoundButtons buttons(nullptr);
    buttons.columns = 70;
    buttons.rows = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsHome home(QString(), QString::fromLatin1(before));
        MidiPadMap map = MidiPadMap::fromPreset(3, 70);
        currentMidiPadMap = &map;
        PadGridMessage message;
        const QString first = message.of(buttons, nullptr);

        const std::optional<std::set<QString>> changed = home.savePresetReplacing(before, c.from, c.to);
        ASSERT_TRUE(changed);
        loggedDuring([&] { map.update(3, 70, *changed); });

        const QString updated = message.of(buttons, &*changed);
        const QString read = PadGridMessage().of(buttons, nullptr);
        EXPECT_EQ(updated, read);
        EXPECT_EQ(QJsonDocument::fromJson(read.toUtf8()).toJson(QJsonDocument::Compact), read.toUtf8());
        // A save elsewhere in the file changes no cell.
        EXPECT_EQ(updated == first,
                  QByteArray(c.what) == "a pad off the page" || QByteArray(c.what) == "a group spelt otherwise");
        currentMidiPadMap = nullptr;
    }
}

} // namespace
