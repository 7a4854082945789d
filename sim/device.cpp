#include "sim/device.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/geometric.hpp>

namespace halvore::sim {
namespace {

constexpr std::uint32_t kThresholdBit = 0x80000000u;
constexpr std::int32_t kLoops = 1;

std::uint32_t source_code(const Item& item) { return item.flags & 0xFF; }

// The value of an input code; none for codes outside the table.
std::optional<float> input_value(std::uint32_t code, const DeviceInputs& in) {
    if (code >= 2 && code <= 4) return in.spin[static_cast<int>(code - 2)];
    if (code >= 5 && code <= 7) return -in.spin[static_cast<int>(code - 5)];
    if (code >= 8 && code <= 10) return in.auxiliary[static_cast<int>(code - 8)];
    if (code >= 11 && code <= 13) {
        const int i = static_cast<int>(code - 11);
        return in.reference[i] == 0 ? 0.0f : in.velocity[i] / in.reference[i];
    }
    if (code == 14) {
        const float reference = glm::length(in.reference);
        return reference == 0 ? 0.0f : glm::length(in.velocity) / reference;
    }
    return std::nullopt;
}

// Clamped into 0..1; a value that is not a number reads as 0 so the phases stay numbers.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The device's own phase after one segment's drive w.
void move_progress(Item& item, const DeviceInputs& inputs, float w) {
    const std::uint32_t s = source_code(item);
    if (s >= 2 && s <= 14) {
        item.progress = *input_value(s, inputs);
        return;
    }
    if (s != 0) return;
    const std::uint32_t direction = item.state & 3;
    if (direction == kDeviceForward) item.progress += w * 0.45f;
    else if (direction == kDeviceBackward) item.progress -= w * 0.45f;
    float& u = item.progress;
    if ((item.state & 0xC) == kDeviceWraps) {
        if (u > 1) u -= 1;
        else if (u < 0) u += 1;
    } else if (u < 0 || u > 1) {
        u = std::clamp(u, 0.0f, 1.0f);
        if ((item.state & 0xC) == kDeviceReverses) {
            if (direction == kDeviceForward || direction == kDeviceBackward) item.state ^= 3;
        } else {
            item.state = 0;
        }
    }
}

// Aims every channel at the phase and stretches the segment to the slowest channel's travel.
void aim_channels(Item& item, float w) {
    const std::uint32_t s = source_code(item);
    const float u = item.progress;
    const std::size_t n = std::min({item.channels.size(), item.now.size(), item.from.size(), item.to.size()});
    for (std::size_t c = 0; c < n; ++c) {
        const formats::Channel& ch = item.channels[c];
        float target;
        if (s == 1) {
            target = ch.initial;
        } else {
            // A span of 0 leaves the phase unscaled.
            target = ch.span != 0 ? u / ch.span : u;
            if (item.flags & kThresholdBit) target = target < ch.initial ? 0.0f : 1.0f;
            else target += ch.initial;
        }
        item.to[c] = clamp01(target);
        // A phase that is not a number starts from where it is going.
        item.from[c] = std::isnan(item.now[c]) ? item.to[c] : item.now[c];
        if (ch.rate > 0) {
            float distance = std::fabs(item.to[c] - item.from[c]);
            if ((ch.flags & kLoops) && distance > 0.5f) distance = 1 - distance;
            const float ms = distance * 1000.0f / (ch.rate * std::fabs(w));
            item.end_ms = std::max(item.end_ms, item.start_ms + static_cast<double>(ms));
        }
    }
}

// Where the next segment starts: the old end, or now for a device that has not started, whose
// last segment was empty or whose times are not numbers.
double segment_start(const Item& item, double x) {
    const bool fresh = !item.started || !(item.end_ms > item.start_ms) || !std::isfinite(item.end_ms);
    return fresh ? x : item.end_ms;
}

}  // namespace

Item new_device_state(std::uint64_t component_index, const formats::Component& component,
                      const std::vector<formats::Channel>& channels) {
    Item item;
    for (const std::uint32_t entry : component.entries) {
        const auto index = static_cast<std::int32_t>(entry);
        if (index < 0 || static_cast<std::size_t>(index) >= channels.size()) continue;
        item.entries.push_back(static_cast<std::uint64_t>(index));
        item.channels.push_back(channels[static_cast<std::size_t>(index)]);
    }
    item.now.assign(item.entries.size(), -1.0f);
    item.from = item.to = item.now;
    item.component = component_index;
    item.flags = component.flags;
    item.gains = component.weights;
    item.state = component.index ? static_cast<std::uint32_t>(*component.index) : kDeviceForward | kDeviceWraps;
    return item;
}

float device_drive(const Item& item, const DeviceInputs& inputs) {
    const float first = input_value((item.flags >> 8) & 0xFF, inputs).value_or(1.0f);
    const float second = input_value((item.flags >> 16) & 0xFF, inputs).value_or(0.0f);
    return item.gains[0] * first + item.gains[1] * second;
}

double device_interpolate(Item& item, double x) {
    float t = 1;
    if (!(x >= item.end_ms) && !(item.end_ms <= item.start_ms))
        t = static_cast<float>((x - item.start_ms) / (item.end_ms - item.start_ms));
    // Times that are not numbers count as a finished segment, and a time before the segment as
    // its start, so that a looping phase never runs more than one turn off.
    t = std::isnan(t) ? 1.0f : std::clamp(t, 0.0f, 1.0f);
    const std::size_t n = std::min({item.channels.size(), item.now.size(), item.from.size(), item.to.size()});
    for (std::size_t c = 0; c < n; ++c) {
        float d = item.to[c] - item.from[c];
        float v;
        if (item.channels[c].flags & kLoops) {
            if (std::fabs(d) >= 0.5f) d = d > 0 ? d - 1 : d + 1;
            v = item.from[c] + d * t;
            if (v > 1) v -= 1;
            else if (v < 0) v += 1;
        } else {
            v = std::clamp(item.from[c] + d * t, 0.0f, 1.0f);
        }
        item.now[c] = v;
    }
    return t;
}

double update_device(Item& item, double x, const DeviceInputs& inputs, bool active) {
    if (item.started && x <= item.end_ms) return device_interpolate(item, x);
    if (!active) {
        device_interpolate(item, x);
        item.start_ms = item.end_ms = x;
        item.started = true;
        return device_interpolate(item, x);
    }
    if (item.channels.empty()) {
        if (item.state == 0) {
            item.start_ms = item.end_ms = x;
            item.started = true;
            return device_interpolate(item, x);
        }
        for (int k = 0; k < kDeviceSegmentsPerUpdate; ++k) {
            item.start_ms = segment_start(item, x);
            item.end_ms = item.start_ms + 100;
            item.started = true;
            if (x <= item.end_ms) return device_interpolate(item, x);
        }
        item.start_ms = item.end_ms = x;
        return device_interpolate(item, x);
    }
    for (int k = 0; k < kDeviceSegmentsPerUpdate; ++k) {
        device_interpolate(item, x);
        item.start_ms = item.end_ms = segment_start(item, x);
        if (item.state != 0) {
            const float w = device_drive(item, inputs);
            if (!(std::fabs(static_cast<double>(w)) < 1e-9)) {
                move_progress(item, inputs, w);
                aim_channels(item, w);
                if (item.end_ms - item.start_ms < 1) item.end_ms = item.start_ms + 100;
            }
        }
        item.started = true;
        if (x <= item.end_ms) return device_interpolate(item, x);
    }
    item.start_ms = item.end_ms = x;
    return device_interpolate(item, x);
}

}  // namespace halvore::sim
