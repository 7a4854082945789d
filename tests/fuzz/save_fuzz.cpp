// libFuzzer target over the saved-game readers: the container (prefix, Head, digest, inflate), one
// record of every value form, the game-data records kept whole in saves, and a CBOR sequence of
// items. Whatever reads must write again, and
// what that writes must read back to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "tests/world/save_samples.hpp"
#include "world/save/clans.hpp"
#include "world/save/container.hpp"
#include "world/save/controller.hpp"
#include "world/save/hallway.hpp"
#include "world/save/points.hpp"
#include "world/save/research.hpp"
#include "world/save/resources.hpp"
#include "world/save/script.hpp"

namespace save = halvore::world::save;

namespace {

template <class T>
void round_trip(save::Bytes bytes) {
    auto value = save::decode_item<T>(bytes);
    if (!value) {
        (void)value.error().printed();
        return;
    }
    save::Encoder first;
    if (!save::write_value(first, *value)) return;  // nesting the writer refuses, never written
    auto again = save::decode_item<T>(first.bytes());
    if (!again) std::abort();
    save::Encoder second;
    if (!save::write_value(second, *again) || second.bytes() != first.bytes()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const save::Bytes bytes(data + 1, size - 1);
    namespace f = halvore::formats;
    switch (data[0] % 14) {
        case 0: (void)save::load_save_bytes(bytes); break;
        case 1: round_trip<save::sample::Sample>(bytes); break;
        case 2: round_trip<save::sample::Expr>(bytes); break;
        case 3: round_trip<std::vector<save::sample::Command>>(bytes); break;
        case 5: round_trip<f::Controller>(bytes); break;
        case 6: round_trip<f::CompiledScript>(bytes); break;
        case 7: round_trip<std::map<std::string, std::shared_ptr<const f::HallWay>>>(bytes); break;
        case 8: round_trip<std::optional<std::pair<f::ControlPoint, f::ControlPoint>>>(bytes); break;
        case 9: round_trip<std::vector<std::vector<std::optional<f::Explosion>>>>(bytes); break;
        case 10: round_trip<std::vector<std::pair<std::uint64_t, f::Pose>>>(bytes); break;
        case 11: round_trip<std::vector<f::Clan>>(bytes); break;
        case 12: round_trip<std::vector<std::pair<f::Action, double>>>(bytes); break;
        case 13: round_trip<std::pair<f::ResearchTable, std::vector<f::BuildScheme>>>(bytes); break;
        default: {
            save::ItemReader items(bytes);
            while (!items.rest().empty() && items.next<save::Head>()) {
            }
            break;
        }
    }
    return 0;
}
