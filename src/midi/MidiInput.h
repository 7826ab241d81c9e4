#pragma once

#include "MidiNoteDecoder.h"

#include <RtMidi.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class JackMidiSource;
class QSocketNotifier;

// One MIDI input port, read for its note-ons and note-offs, which are handed
// to the event loop in the order they came. RtMidi's input reads every back
// end but JACK, which has a client of our own (JackMidiSource says why).
//
// The input calls back on a thread of its own (on JACK, the real-time
// process thread): there the message is decoded and its notes go into a
// bounded lock-free queue, and the event loop is woken through an eventfd,
// once for as many notes as it finds waiting. Nothing on that thread
// allocates, locks or waits, and a flood cannot grow memory: notes that find
// the queue full are dropped, counted, and said in the log (at most one line
// a second). System exclusive, clock and active sensing are dropped by the
// library itself, before they cost anything.
class MidiInput : public QObject
{
    Q_OBJECT

public:
    using NoteHandler = std::function<void(const MidiNoteEvent&)>;

    // Notes that can wait for the event loop at once.
    static constexpr std::size_t kQueueCapacity = 1024;
    // The name the input shows in the MIDI system: a client of its own,
    // beside the server's output and (on JACK) its audio client.
    static const char* const clientName;
    static const char* const portNameInClient;

    // handler: called on the event loop for every note of `channel` (0 all,
    // 1 to 16 one of them).
    MidiInput(NoteHandler handler, int channel, QObject* parent = nullptr);
    ~MidiInput() override;

    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Creates the input on api (RtMidi::UNSPECIFIED: the library's own
    // choice). Returns the library's error text, empty when it worked.
    QString start(RtMidi::Api api);
    // The back end started, by the library's short name ("alsa", "jack").
    QString backendName() const;
    // The input ports there are now, numbered from 0 as open() takes them.
    // Empty before start() or when the library fails to say.
    QStringList portNames() const;
    // Opens port number `port`. Returns the library's error text, empty
    // when it worked. On JACK, a port that goes away (a controller
    // unplugged) is said, and connected again when a port of its name is
    // back.
    QString open(unsigned int port);
    bool isOpen() const { return open_; }

    // What the input's thread does with one message: its notes go into the
    // queue, and the event loop is woken. Never blocks or allocates.
    void take(const std::uint8_t* bytes, std::size_t size) noexcept;

    // Notes dropped since the input started because the queue was full.
    std::uint64_t droppedNotes() const { return droppedTotal_; }

private:
    struct Shared;

    static void received(double seconds, std::vector<unsigned char>* message, void* self);
    static void receivedFromJack(const std::uint8_t* bytes, std::size_t size, void* self);
    static void jackGraphChanged(void* self);
    void followJackSource();
    void drain();
    void reportDrops();

    NoteHandler handler_;
    std::unique_ptr<Shared> shared_;
    QSocketNotifier* wakeNotifier_ = nullptr; // a child of this object
    QTimer dropReport_;
    std::uint64_t unreported_ = 0;
    std::uint64_t droppedTotal_ = 0;
    bool open_ = false;
    // On JACK: the port listened to, by its full name, and whether it is
    // connected as far as the event loop last looked.
    QString jackSource_;
    bool jackConnected_ = false;
    // Last, so they go first: once they are gone nothing calls back any more.
    std::unique_ptr<RtMidiIn> input_;
    std::unique_ptr<JackMidiSource> jack_;
};

// The port of names that text picks: a whole number picks the port of that
// number, any other text the first port whose name holds it, capitals aside.
// -1 when it picks none (empty text included).
int pickMidiPort(const QStringList& names, const QString& text);
