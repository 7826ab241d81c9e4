#include "MidiInput.h"

#include "ConsoleLog.h"

#include "SpscQueue.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <exception>

const char* const MidiInput::clientName = "tambrix-in";
const char* const MidiInput::portNameInClient = "RtMidi Input";

// What the library's thread and the event loop share. The library's thread
// only pushes, decodes and wakes; the event loop only pops.
struct MidiInput::Shared
{
    Shared()
        : queue(kQueueCapacity)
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
    MidiNoteDecoder decoder{0}; // set before the library calls back
    std::atomic<bool> wakePending{false};
    std::atomic<std::uint64_t> dropped{0};
    int wakeFd;
};

MidiInput::MidiInput(NoteHandler handler, QObject* parent)
    : QObject(parent)
    , handler_(std::move(handler))
    , shared_(std::make_unique<Shared>())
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
    // The library's thread is stopped before what it writes into goes.
    input_.reset();
}

QString MidiInput::start(RtMidi::Api api)
{
    if (shared_->wakeFd < 0)
        return QStringLiteral("no event descriptor for the MIDI input thread");
    try {
        input_ = std::make_unique<RtMidiIn>(api, clientName);
        // The library drops these itself: sysex (of any length), clock and
        // time code, active sensing. None of them plays a pad.
        input_->ignoreTypes(true, true, true);
        return QString();
    } catch (const std::exception& error) {
        input_.reset();
        return QString::fromLocal8Bit(error.what());
    }
}

QString MidiInput::backendName() const
{
    if (!input_)
        return QString();
    return QString::fromStdString(RtMidi::getApiName(input_->getCurrentApi()));
}

QStringList MidiInput::portNames() const
{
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

QString MidiInput::open(unsigned int port, int channel)
{
    if (!input_)
        return QStringLiteral("the MIDI input has not started");
    try {
        // Not every back end refuses a port that does not exist (JACK opens
        // one connected to nothing, or, with no server, none at all).
        if (port >= input_->getPortCount())
            return "RtMidiIn::openPort: the 'portNumber' argument (" + QString::number(port) + ") is invalid.";
        shared_->decoder = MidiNoteDecoder(channel);
        input_->setCallback(&MidiInput::received, shared_.get());
        input_->openPort(port, portNameInClient);
        if (!input_->isPortOpen())
            return QStringLiteral("the port could not be opened");
        return QString();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

bool MidiInput::isOpen() const
{
    return input_ && input_->isPortOpen();
}

// On the library's thread.
void MidiInput::received(double, std::vector<unsigned char>* message, void* data)
{
    if (!message || message->empty())
        return;
    Shared& shared = *static_cast<Shared*>(data);
    bool any = false;
    shared.decoder.decode(message->data(), message->size(), [&shared, &any](const MidiNoteEvent& event) {
        if (!shared.queue.push(event))
            shared.dropped.fetch_add(1, std::memory_order_relaxed);
        any = true;
    });
    if (any)
        shared.wake();
}

void MidiInput::drain()
{
    std::uint64_t wakes;
    [[maybe_unused]] const ssize_t read = ::read(shared_->wakeFd, &wakes, sizeof wakes);
    shared_->wakePending.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);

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
