/*
 * Streams a drumkit.xml once, front to back, and builds the kit as elements open and close.
 * Opening tags push their name on a path and start a new instrument or layer where the path says
 * so; text is gathered until the next tag; closing tags look at the path to decide which field the
 * text belongs to. The first error text stops the loop, and the kit is handed out only when there
 * is none. What is noticed but has no field goes into the open instrument's list of short phrases.
 */
#include "HydrogenKit.h"

#include <QXmlStreamReader>

#include <cmath>

namespace {

QString number(double value)
{
    // Six significant digits without trailing zeros: 0.42 gives "0.42" and 1.0 gives "1".
    return QString::number(value, 'g', 6);
}

// Good for one document: run() uses up the reader and moves the kit out.
class KitParser
{
public:
    explicit KitParser(const QByteArray& xml)
        : reader_(xml)
    { }

    KitReadResult run()
    {
        KitReadResult result;
        // A reader error also ends the loop, because atEnd() is then true; it is told apart from a
        // normal end below.
        while (!reader_.atEnd() && result.error.isEmpty()) {
            switch (reader_.readNext()) {
            case QXmlStreamReader::StartElement:
                result.error = start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            case QXmlStreamReader::Characters:
                // The size is tested before the append, so the text stops growing once it has
                // reached 65536 characters, though the last piece may carry it past that.
                if (text_.size() < 65536)
                    text_ += reader_.text();
                break;
            default:
                break;
            }
        }
        // The order picks the message: an error from start() comes first, then broken XML, then a
        // missing root, then an empty kit. A file that breaks off early is thus reported as bad
        // XML and not as a kit without instruments.
        if (result.error.isEmpty() && reader_.hasError())
            result.error = QStringLiteral("is not well-formed XML (line ") + QString::number(reader_.lineNumber()) +
                           QStringLiteral(": ") + reader_.errorString() + QStringLiteral(")");
        if (result.error.isEmpty() && !sawRoot_)
            result.error = QStringLiteral("is not a Hydrogen drum kit (no drumkit_info element)");
        if (result.error.isEmpty() && kit_.instruments.empty())
            result.error = QStringLiteral("holds no instruments");
        // A refused file leaves result.kit empty, so no half-read kit gets out.
        if (result.error.isEmpty())
            result.kit = std::move(kit_);
        return result;
    }

private:
    // Returns an empty string to go on or the reason to refuse the file. The name is pushed first,
    // so the checks below see a path that includes the new element.
    QString start()
    {
        const QString name = reader_.name().toString();
        path_ << name;
        // Drops the parent's text so far, usually indentation, which would otherwise end up in
        // this element's value.
        text_.clear();
        // With a limit of 32, the 33rd open element is refused.
        if (path_.size() > kMaxKitXmlDepth)
            return QStringLiteral("nests elements deeper than ") + QString::number(kMaxKitXmlDepth) +
                   QStringLiteral(" levels, which no drum kit does");
        if (path_.size() == 1) {
            if (name != QLatin1String("drumkit_info"))
                return QStringLiteral("is not a Hydrogen drum kit (its root element is <") + name +
                       QStringLiteral(">, not <drumkit_info>)");
            sawRoot_ = true;
        }
        // The whole path has to match, so an element called instrument elsewhere opens nothing.
        // The limit is tested before the append: 512 instruments fit, the next one is refused.
        if (at({"drumkit_info", "instrumentList", "instrument"})) {
            if (int(kit_.instruments.size()) >= kMaxKitInstruments)
                return QStringLiteral("holds more than ") + QString::number(kMaxKitInstruments) +
                       QStringLiteral(" instruments");
            kit_.instruments.emplace_back();
            // Components are counted per instrument.
            components_ = 0;
        } else if (inInstrument() && parentIs(1, "instrument") && name == QLatin1String("instrumentComponent")) {
            // Remembers how many layers exist before this component, so that its gain later
            // reaches only the layers it adds.
            ++components_;
            componentGain_ = 1.0;
            componentFirstLayer_ = instrument().layers.size();
            // Tested with == so that a third or fourth component adds no second note.
            if (components_ == 2)
                instrument().notCarried << QStringLiteral("more than one component (only the first is imported)");
        } else if (inInstrument() && name == QLatin1String("layer") &&
                   (parentIs(1, "instrument") || (parentIs(1, "instrumentComponent") && parentIs(2, "instrument")))) {
            // Layers of later components are not stored. The flag makes end() ignore their fields
            // too, which would otherwise overwrite the last layer of the first component.
            if (components_ > 1)
                skippingLayer_ = true;
            else if (int(instrument().layers.size()) >= kMaxKitLayersRead)
                return QStringLiteral("instrument ") + QString::number(kit_.instruments.size()) +
                       QStringLiteral(" holds more than ") + QString::number(kMaxKitLayersRead) +
                       QStringLiteral(" layers");
            else
                instrument().layers.emplace_back();
        }
        return QString();
    }

    void end()
    {
        // The closing element is still on the path here, so parentIs(1, ...) means its parent. The
        // branches run from specific to general and only the first match acts.
        const QString name = path_.isEmpty() ? QString() : path_.last();
        const QString value = text_.trimmed();
        if (path_.size() == 2 && path_[0] == QLatin1String("drumkit_info")) {
            if (name == QLatin1String("name"))
                kit_.name = value;
            else if (name == QLatin1String("author"))
                kit_.author = value;
            else if (name == QLatin1String("license") || name == QLatin1String("licence"))
                kit_.license = value;
        } else if (inInstrument() && parentIs(1, "layer") &&
                   (parentIs(2, "instrument") || parentIs(2, "instrumentComponent"))) {
            // The last layer is the open one, as start() added it when its tag came.
            if (!skippingLayer_ && !instrument().layers.empty())
                layerField(instrument().layers.back(), name, value);
            if (name == QLatin1String("ismodified") && value == QLatin1String("true"))
                noteOnce(QStringLiteral("edited samples (start, end, loops or envelopes)"));
        } else if (inInstrument() && name == QLatin1String("layer")) {
            // Cleared at each layer's end; start() decides again for the next one.
            skippingLayer_ = false;
        } else if (inInstrument() && parentIs(1, "instrumentComponent") && parentIs(2, "instrument")) {
            if (name == QLatin1String("gain") && components_ == 1)
                componentGain_ = numberOf(value, name, 1.0);
            else if (name == QLatin1String("sampleSelectionAlgo") && components_ == 1)
                instrument().selection = value;
        } else if (inInstrument() && name == QLatin1String("instrumentComponent") && parentIs(1, "instrument")) {
            // Applied when the component closes, so its gain may stand before or after the layers.
            // A layer gain of 0.8 in a component with gain 0.5 ends as 0.4.
            if (components_ == 1)
                for (std::size_t i = componentFirstLayer_; i < instrument().layers.size(); ++i)
                    instrument().layers[i].gain *= componentGain_;
        } else if (inInstrument() && parentIs(1, "instrument") && path_.size() == 4) {
            // Four levels means a direct child of the instrument. One that itself holds elements
            // arrives with the text after its last child, normally empty.
            instrumentField(name, value);
        } else if (inInstrument() && parentIs(1, "exclude") && parentIs(2, "instrument")) {
            // Here exclude holds child elements; an exclude with plain text is handled in
            // instrumentField().
            noteOnce(QStringLiteral("exclusions of other instruments"));
        }
        // Popped only after the branches above have used the path. Clearing the text keeps a
        // child's value from being read as its parent's.
        if (!path_.isEmpty())
            path_.removeLast();
        text_.clear();
    }

    // Stores one direct child of the open instrument; names not listed are ignored. The fallbacks
    // equal the defaults in KitInstrument, so an unreadable number leaves a first-time field as it
    // was.
    void instrumentField(const QString& name, const QString& value)
    {
        KitInstrument& in = instrument();
        if (name == QLatin1String("name"))
            in.name = value;
        else if (name == QLatin1String("volume"))
            in.volume = numberOf(value, name, 1.0);
        else if (name == QLatin1String("gain"))
            in.gain = numberOf(value, name, 1.0);
        else if (name == QLatin1String("pan_L"))
            in.panL = numberOf(value, name, 1.0), in.hasPanLR = true;
        else if (name == QLatin1String("pan_R"))
            in.panR = numberOf(value, name, 1.0), in.hasPanLR = true;
        else if (name == QLatin1String("pan"))
            in.pan = numberOf(value, name, 0.0), in.hasPan = true;
        else if (name == QLatin1String("pitchOffset"))
            in.pitchOffset = numberOf(value, name, 0.0);
        else if (name == QLatin1String("muteGroup")) {
            const double group = numberOf(value, name, -1.0);
            // The range is tested before the cast, since converting a double that does not fit an
            // int is undefined. 3 gives group 3, 2.7 gives 2, and -1 or 2000000 gives -1, no
            // group.
            in.muteGroup = group >= 0.0 && group < 1e6 ? int(group) : -1;
        } else if (name == QLatin1String("isMuted"))
            in.muted = value == QLatin1String("true");
        else if (name == QLatin1String("applyVelocity"))
            in.applyVelocity = value != QLatin1String("false");
        else if (name == QLatin1String("sampleSelectionAlgo"))
            in.selection = value;
        else if (name == QLatin1String("filename") && in.layers.empty()) {
            // The oldest schema: one sample for the whole velocity range.
            KitLayer layer;
            // The new layer keeps its defaults, 0 to 1 at gain 1. A filename that follows real
            // layers does not get here.
            layer.file = value;
            in.layers.push_back(layer);
        } else if (name == QLatin1String("randomPitchFactor")) {
            // The fallback is the neutral value, so unreadable text is noted once by numberOf()
            // and not again as a pitch of 0. The envelope and effect fields below work the same
            // way.
            const double factor = numberOf(value, name, 0.0);
            if (factor != 0.0)
                in.notCarried << QStringLiteral("random pitch ") + number(factor);
        } else if (name == QLatin1String("filterActive")) {
            if (value == QLatin1String("true"))
                in.notCarried << QStringLiteral("filter");
        } else if (name == QLatin1String("Attack") || name == QLatin1String("Decay")) {
            if (numberOf(value, name, 0.0) != 0.0)
                noteOnce(QStringLiteral("envelope (attack, decay, sustain)"));
        } else if (name == QLatin1String("Sustain")) {
            // The neutral sustain is 1, unlike attack and decay, where it is 0. All three share
            // one phrase, so noteOnce() lists the envelope a single time.
            if (numberOf(value, name, 1.0) != 1.0)
                noteOnce(QStringLiteral("envelope (attack, decay, sustain)"));
        } else if (name == QLatin1String("isStopNote")) {
            if (value == QLatin1String("true"))
                in.notCarried << QStringLiteral("stop note");
        } else if (name.startsWith(QLatin1String("FX")) && name.endsWith(QLatin1String("Level"))) {
            if (numberOf(value, name, 0.0) != 0.0)
                noteOnce(QStringLiteral("effect sends"));
        } else if (name == QLatin1String("exclude")) {
            if (!value.isEmpty())
                noteOnce(QStringLiteral("exclusions of other instruments"));
        }
    }

    void layerField(KitLayer& layer, const QString& name, const QString& value)
    {
        if (name == QLatin1String("filename"))
            layer.file = value;
        else if (name == QLatin1String("min"))
            layer.min = numberOf(value, name, 0.0);
        else if (name == QLatin1String("max"))
            layer.max = numberOf(value, name, 1.0);
        else if (name == QLatin1String("gain"))
            layer.gain = numberOf(value, name, 1.0);
        else if (name == QLatin1String("pitch"))
            layer.pitch = numberOf(value, name, 0.0);
    }

    // A number as Hydrogen writes it; anything else keeps the default, and
    // the instrument says so.
    double numberOf(const QString& text, const QString& element, double fallback)
    {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
        // instrument() needs an open instrument. The quoted text is cut to 40 characters to keep
        // the note short; a gain of "abc" reads: <gain> "abc", which is not a number (1 used).
        if (inInstrument())
            instrument().notCarried << QStringLiteral("<") + element + QStringLiteral("> \"") + text.left(40) +
                                           QStringLiteral("\", which is not a number (") + number(fallback) +
                                           QStringLiteral(" used)");
        return fallback;
    }

    // For phrases that several elements can trigger; the comparison is on the exact text. Call it
    // only with an instrument open.
    void noteOnce(const QString& what)
    {
        if (!instrument().notCarried.contains(what))
            instrument().notCarried << what;
    }

    bool at(std::initializer_list<const char*> names) const
    {
        // Comparing the length first makes this an exact match, not a prefix, and keeps the index
        // below in range.
        if (path_.size() != int(names.size()))
            return false;
        int i = 0;
        for (const char* n : names)
            if (path_[i++] != QLatin1String(n))
                return false;
        return true;
    }

    // Inside an instrument of the kit's list (or deeper), with one open.
    bool inInstrument() const
    {
        // More than three levels means below the instrument element, so this is false for the
        // instrument's own tags.
        return path_.size() > 3 && path_[0] == QLatin1String("drumkit_info") &&
               path_[1] == QLatin1String("instrumentList") && path_[2] == QLatin1String("instrument") &&
               !kit_.instruments.empty();
    }

    // The element `up` levels above the current one is called name.
    bool parentIs(int up, const char* name) const
    {
        // With four names on the path, up = 1 gives index 2, the third name. Going above the root
        // gives a negative index and false.
        const int index = path_.size() - 1 - up;
        return index >= 0 && path_[index] == QLatin1String(name);
    }

    // Undefined on an empty list: check inInstrument() first or call it right after adding one.
    KitInstrument& instrument() { return kit_.instruments.back(); }

    QXmlStreamReader reader_;
    // Names of the open elements, root first.
    QStringList path_;
    // Text since the last opening or closing tag.
    QString text_;
    HydrogenKit kit_;
    bool sawRoot_ = false;
    int components_ = 0;
    double componentGain_ = 1.0;
    // Index of the first layer that belongs to the open component.
    std::size_t componentFirstLayer_ = 0;
    bool skippingLayer_ = false;
};

} // namespace

KitReadResult readHydrogenKit(const QByteArray& xml)
{
    // Tested before a parser is made, so an oversized file costs no parsing. Exactly 4 MiB is
    // still read.
    if (xml.size() > kMaxKitXmlBytes) {
        KitReadResult result;
        result.error = QStringLiteral("is larger than ") + QString::number(kMaxKitXmlBytes / (1024 * 1024)) +
                       QStringLiteral(" MiB, far beyond any drum kit");
        return result;
    }
    return KitParser(xml).run();
}
