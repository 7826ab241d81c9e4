#include "MidiInput.h"

#include "ConsoleLog.h"
#include "JackMidiSource.h"

#include "SpscQueue.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <exception>

const char* const MidiInput::clientName = "tambrix-in";
const char* const MidiInput::portNameInClient = "RtMidi Input";

// What the input's thread and the event loop share. The input's thread only
// decodes, pushes and wakes; the event loop only pops.
struct MidiInput::Shared
{
    explicit Shared(int channel)
        : queue(kQueueCapacity)
        , decoder(channel)
        , wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    { }
    ~Shared()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Wakes the event loop unless a wake-up is on its way already. The fence
    // pairs with the one in drain(): either the drain sees what was pushed
    // before, or this sees that it has to wake again.
    void wake() noexcept
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (wakePending.exchange(true, std::memory_order_acq_rel))
            return;
        const std::uint64_t one = 1;
        // Cannot block (the descriptor does not) and cannot fail but by
        // overflowing a 64-bit count.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    fmodex::SpscQueue<MidiNoteEvent> queue;
    MidiNoteDecoder decoder;
    std::atomic<bool> wakePending{false};
    std::atomic<bool> graphChanged{false};
    std::atomic<std::uint64_t> dropped{0};
    int wakeFd;
};

MidiInput::MidiInput(NoteHandler handler, int channel, QObject* parent)
    : QObject(parent)
    , handler_(std::move(handler))
    , shared_(std::make_unique<Shared>(channel))
{
    if (shared_->wakeFd >= 0) {
        wakeNotifier_ = new QSocketNotifier(shared_->wakeFd, QSocketNotifier::Read, this);
        connect(wakeNotifier_, &QSocketNotifier::activated, this, &MidiInput::drain);
    }
    dropReport_.setSingleShot(true);
    dropReport_.setInterval(1000);
    connect(&dropReport_, &QTimer::timeout, this, &MidiInput::reportDrops);
}

MidiInput::~MidiInput()
{
    // The input's thread is stopped before what it writes into goes.
    jack_.reset();
    input_.reset();
}

QString MidiInput::start(RtMidi::Api api)
{
    if (shared_->wakeFd < 0)
        return QStringLiteral("no event descriptor for the MIDI input thread");
    try {
        if (api != RtMidi::UNIX_JACK) {
            input_ = std::make_unique<RtMidiIn>(api, clientName);
            // The library drops these itself: sysex (of any length), clock
            // and time code, active sensing. None of them plays a pad.
            input_->ignoreTypes(true, true, true);
        }
    } catch (const std::exception& error) {
        input_.reset();
        return QString::fromLocal8Bit(error.what());
    }
    // Asked for, or what RtMidi took by itself.
    if (input_ && input_->getCurrentApi() != RtMidi::UNIX_JACK)
        return QString();
    input_.reset();
    jack_ = std::make_unique<JackMidiSource>(&MidiInput::receivedFromJack, &MidiInput::jackGraphChanged, this);
    const QString error = jack_->start(clientName, portNameInClient);
    if (!error.isEmpty())
        jack_.reset();
    return error;
}

QString MidiInput::backendName() const
{
    if (jack_)
        return QString::fromStdString(RtMidi::getApiName(RtMidi::UNIX_JACK));
    if (!input_)
        return QString();
    return QString::fromStdString(RtMidi::getApiName(input_->getCurrentApi()));
}

QStringList MidiInput::portNames() const
{
    if (jack_)
        return jack_->portNames();
    QStringList names;
    if (!input_)
        return names;
    try {
        const unsigned int count = input_->getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            names << QString::fromStdString(input_->getPortName(i));
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

QString MidiInput::open(unsigned int port)
{
    const QString invalid = "RtMidiIn::openPort: the 'portNumber' argument (" + QString::number(port) + ") is invalid.";
    if (jack_) {
        const QStringList names = jack_->portNames();
        if (port >= unsigned(names.size()))
            return invalid;
        const QString error = jack_->connectFrom(names.at(int(port)));
        open_ = error.isEmpty();
        if (open_) {
            jackSource_ = names.at(int(port));
            jackConnected_ = true;
        }
        return error;
    }
    if (!input_)
        return QStringLiteral("the MIDI input has not started");
    try {
        // Not every back end refuses a port that does not exist.
        if (port >= input_->getPortCount())
            return invalid;
        input_->setCallback(&MidiInput::received, this);
        input_->openPort(port, portNameInClient);
        open_ = input_->isPortOpen();
        return open_ ? QString() : QStringLiteral("the port could not be opened");
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

void MidiInput::take(const std::uint8_t* bytes, std::size_t size) noexcept
{
    Shared& shared = *shared_;
    bool any = false;
    shared.decoder.decode(bytes, size, [&shared, &any](const MidiNoteEvent& event) {
        if (!shared.queue.push(event))
            shared.dropped.fetch_add(1, std::memory_order_relaxed);
        any = true;
    });
    if (any)
        shared.wake();
}

// On RtMidi's thread.
void MidiInput::received(double, std::vector<unsigned char>* message, void* self)
{
    if (message && !message->empty())
        static_cast<MidiInput*>(self)->take(message->data(), message->size());
}

// On JACK's process thread.
void MidiInput::receivedFromJack(const std::uint8_t* bytes, std::size_t size, void* self)
{
    static_cast<MidiInput*>(self)->take(bytes, size);
}

// On JACK's notification thread.
void MidiInput::jackGraphChanged(void* self)
{
    Shared& shared = *static_cast<MidiInput*>(self)->shared_;
    shared.graphChanged.store(true, std::memory_order_release);
    shared.wake();
}

// On the event loop, after ports came or went: the input stays connected to
// the port it was opened on, by its name, for as long as the server runs.
void MidiInput::followJackSource()
{
    if (!jack_ || jackSource_.isEmpty())
        return;
    if (jack_->isConnected()) {
        if (!jackConnected_)
            logMessage("MIDI input: port '" + jackSource_ + "' is back; the pads play from it again");
        jackConnected_ = true;
        return;
    }
    // There (back, or only disconnected): the connection calls back here
    // once it is in the graph. A port on its way out may still be listed
    // but cannot be connected.
    if (jack_->portNames().contains(jackSource_) && jack_->connectFrom(jackSource_).isEmpty())
        return;
    if (jackConnected_)
        logMessage("MIDI input: port '" + jackSource_ + "' is gone; the pads play from it again when it is back");
    jackConnected_ = false;
}

void MidiInput::drain()
{
    std::uint64_t wakes;
    [[maybe_unused]] const ssize_t read = ::read(shared_->wakeFd, &wakes, sizeof wakes);
    shared_->wakePending.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (shared_->graphChanged.exchange(false, std::memory_order_acq_rel))
        followJackSource();

    // At most a queue's worth at a time, so that a flood of notes leaves the
    // event loop time for everything else; the rest wakes it again.
    MidiNoteEvent event;
    for (std::size_t taken = 0; taken < kQueueCapacity && shared_->queue.pop(event); ++taken)
        handler_(event);
    if (!shared_->queue.empty())
        shared_->wake();
    reportDrops();
}

void MidiInput::reportDrops()
{
    const std::uint64_t dropped = shared_->dropped.exchange(0, std::memory_order_relaxed);
    unreported_ += dropped;
    droppedTotal_ += dropped;
    if (unreported_ == 0 || dropReport_.isActive())
        return;
    logMessage("MIDI input: " + QString::number(unreported_) +
               " notes dropped: they came faster than the server could play them");
    unreported_ = 0;
    dropReport_.start();
}

int pickMidiPort(const QStringList& names, const QString& text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    bool isNumber = false;
    const uint number = wanted.toUInt(&isNumber);
    if (isNumber)
        return number < uint(names.size()) ? int(number) : -1;
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).contains(wanted, Qt::CaseInsensitive))
            return i;
    return -1;
}
