// drumkit.xml as tambrix-import reads it: any bytes give a kit or a reason,
// within the limits, and the velocity ranges made from whatever layers it
// holds cover 1..127 exactly once.
#include "HydrogenKit.h"
#include "KitArchive.h"
#include "VelocityRanges.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KitReadResult result =
        readHydrogenKit(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    if (!result.error.isEmpty()) {
        if (!result.kit.instruments.empty())
            __builtin_trap();
        return 0;
    }
    if (result.kit.instruments.empty() || int(result.kit.instruments.size()) > kMaxKitInstruments)
        __builtin_trap();
    for (const KitInstrument& instrument : result.kit.instruments) {
        if (int(instrument.layers.size()) > kMaxKitLayersRead)
            __builtin_trap();
        std::vector<FractionRange> ranges;
        for (const KitLayer& layer : instrument.layers) {
            ranges.push_back({layer.min, layer.max});
            (void)staysInside(layer.file);
        }
        const VelocityPlan plan = planVelocities(ranges);
        int next = 1;
        for (const VelocityRange& v : plan.velocities) {
            if (v.lo != next || v.hi < v.lo)
                __builtin_trap();
            next = v.hi + 1;
        }
        if (!ranges.empty() && next != 128)
            __builtin_trap();
        for (const FractionRange& r : ranges)
            if (rangeIndex(plan, r) < 0)
                __builtin_trap();
    }
    return 0;
}
