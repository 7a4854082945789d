// Fields whose records exist fold through the save's own descriptions (save::fold_value); the
// rest fold here by their members, in declaration order, until their records land: numbers by
// value and floats by their bits as the save's fold does, lists and maps by count and elements
// (hash maps in key order), optionals and variants by presence or alternative first. Shared
// read-only data (meshes and the like) is the mission's, not the world's: only whether it is
// there folds.
#include "world/play_digest.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "world/play.hpp"
#include "world/save/clans.hpp"
#include "world/save/controller.hpp"
#include "world/save/digest.hpp"
#include "world/save/hallway.hpp"
#include "world/save/named.hpp"
#include "world/save/points.hpp"
#include "world/save/record.hpp"
#include "world/save/research.hpp"
#include "world/save/resources.hpp"
#include "world/save/script.hpp"
#include "world/save/walker.hpp"

namespace halvore::world {
namespace {

using save::DigestFold;

// Generated lines: the largest count of empty initialisers the aggregate takes.
template <class T>
constexpr std::size_t member_count() {
    // The probes run from 64 down, and the first that compiles wins. The order matters because an
    // aggregate also takes fewer initialisers than it has members: a struct of three members
    // accepts one, two or three, refuses four, and so gives 3 here, while a search from the bottom
    // would stop at 1. Each {} stands for one whole member, so an array member counts once. Every
    // member must accept {}: if the third of five does not, the answer is 2, and the binding in
    // for_each_member then fails to compile.
    if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 64;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 63;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 62;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 61;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 60;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 59;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 58;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 57;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 56;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 55;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 54;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 53;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 52;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 51;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 50;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 49;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 48;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 47;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 46;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 45;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 44;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 43;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 42;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 41;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 40;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 39;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 38;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 37;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 36;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 35;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 34;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 33;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 32;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 31;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 30;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 29;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 28;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 27;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 26;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 25;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 24;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 23;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 22;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 21;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 20;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 19;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 18;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 17;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 16;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 15;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 14;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 13;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 12;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 11;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 10;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}, {}}; }) return 9;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}, {}}; }) return 8;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}, {}}; }) return 7;
    else if constexpr (requires { T{{}, {}, {}, {}, {}, {}}; }) return 6;
    else if constexpr (requires { T{{}, {}, {}, {}, {}}; }) return 5;
    else if constexpr (requires { T{{}, {}, {}, {}}; }) return 4;
    else if constexpr (requires { T{{}, {}, {}}; }) return 3;
    else if constexpr (requires { T{{}, {}}; }) return 2;
    else if constexpr (requires { T{{}}; }) return 1;
    else return 0;
}

// Calls f once for each member of v, in declaration order, with no list of names kept by hand. The
// count from member_count picks one branch, whose structured binding names the members. The calls
// are joined by the comma operator, which runs them strictly left to right; passing them as
// arguments of one function would leave their order open, and the sequence fed to the fold has to
// be the same in every build.
template <class T, class F>
void for_each_member(const T& v, F&& f) {
    // The count has to be a compile-time constant, since if constexpr must throw away the other
    // branches before they are instantiated. A binding with the wrong number of names does not
    // compile, so an ordinary if could not hold these branches side by side.
    constexpr std::size_t n = member_count<T>();
    // A count of 0 is accepted just for a type with no data at all; any other type that gives 0 is
    // one whose first member, or whose very construction, refuses {}, and it stops here instead of
    // folding nothing. Such a type needs an overload of fold_by_hand or a record. A struct with
    // more than 64 members still counts as 64, passes this check, and is stopped by the 64-name
    // binding, which demands the exact number.
    static_assert((n > 0 || std::is_empty_v<T>) && n <= 64, "a value folded by its members must be an aggregate of 1 to 64 members");
    // An empty struct adds nothing to the fold. Whatever holds it has to make its presence known,
    // as the optional and variant branches of fold_any do with their leading word.
    if constexpr (n == 0) {
    } else if constexpr (n == 1) {
        // The binding is by const reference, so nothing is copied, and members that cannot be
        // copied, such as a std::unique_ptr, can be walked too. The names stand for the members
        // themselves in declaration order.
        const auto& [m0] = v;
        (f(m0));
    }
    else if constexpr (n == 2) {
        // For a struct holding 7 and then true, n is 2, m0 is the 7 and m1 is the true, and f sees
        // 7 first. Swapping the two declarations in the struct swaps the calls, and with them what
        // the fold is fed.
        const auto& [m0, m1] = v;
        (f(m0), f(m1));
    }
    else if constexpr (n == 3) {
        const auto& [m0, m1, m2] = v;
        (f(m0), f(m1), f(m2));
    }
    else if constexpr (n == 4) {
        const auto& [m0, m1, m2, m3] = v;
        (f(m0), f(m1), f(m2), f(m3));
    }
    else if constexpr (n == 5) {
        const auto& [m0, m1, m2, m3, m4] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4));
    }
    else if constexpr (n == 6) {
        const auto& [m0, m1, m2, m3, m4, m5] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5));
    }
    else if constexpr (n == 7) {
        const auto& [m0, m1, m2, m3, m4, m5, m6] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6));
    }
    else if constexpr (n == 8) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7));
    }
    else if constexpr (n == 9) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8));
    }
    else if constexpr (n == 10) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9));
    }
    else if constexpr (n == 11) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10));
    }
    else if constexpr (n == 12) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11));
    }
    else if constexpr (n == 13) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12));
    }
    else if constexpr (n == 14) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13));
    }
    else if constexpr (n == 15) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14));
    }
    else if constexpr (n == 16) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15));
    }
    else if constexpr (n == 17) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16));
    }
    else if constexpr (n == 18) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17));
    }
    else if constexpr (n == 19) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18));
    }
    else if constexpr (n == 20) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19));
    }
    else if constexpr (n == 21) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20));
    }
    else if constexpr (n == 22) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21));
    }
    else if constexpr (n == 23) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22));
    }
    else if constexpr (n == 24) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23));
    }
    else if constexpr (n == 25) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24));
    }
    else if constexpr (n == 26) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25));
    }
    else if constexpr (n == 27) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26));
    }
    else if constexpr (n == 28) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27));
    }
    else if constexpr (n == 29) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28));
    }
    else if constexpr (n == 30) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29));
    }
    else if constexpr (n == 31) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30));
    }
    else if constexpr (n == 32) {
        // The branches differ in nothing but the number of names, and they stay in step with the
        // probes of member_count: a type counted as 32 comes here and must have exactly 32 members
        // to bind. A base class counts as one more initialiser but gets no name here, so a derived
        // aggregate with data of its own does not get through this ladder.
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31));
    }
    else if constexpr (n == 33) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32));
    }
    else if constexpr (n == 34) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33));
    }
    else if constexpr (n == 35) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34));
    }
    else if constexpr (n == 36) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35));
    }
    else if constexpr (n == 37) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36));
    }
    else if constexpr (n == 38) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37));
    }
    else if constexpr (n == 39) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38));
    }
    else if constexpr (n == 40) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39));
    }
    else if constexpr (n == 41) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40));
    }
    else if constexpr (n == 42) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41));
    }
    else if constexpr (n == 43) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42));
    }
    else if constexpr (n == 44) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43));
    }
    else if constexpr (n == 45) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44));
    }
    else if constexpr (n == 46) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45));
    }
    else if constexpr (n == 47) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46));
    }
    else if constexpr (n == 48) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47));
    }
    else if constexpr (n == 49) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48));
    }
    else if constexpr (n == 50) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49));
    }
    else if constexpr (n == 51) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50));
    }
    else if constexpr (n == 52) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51));
    }
    else if constexpr (n == 53) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52));
    }
    else if constexpr (n == 54) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53));
    }
    else if constexpr (n == 55) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54));
    }
    else if constexpr (n == 56) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55));
    }
    else if constexpr (n == 57) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56));
    }
    else if constexpr (n == 58) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56), f(m57));
    }
    else if constexpr (n == 59) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56), f(m57), f(m58));
    }
    else if constexpr (n == 60) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56), f(m57), f(m58), f(m59));
    }
    else if constexpr (n == 61) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56), f(m57), f(m58), f(m59), f(m60));
    }
    else if constexpr (n == 62) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56), f(m57), f(m58), f(m59), f(m60), f(m61));
    }
    else if constexpr (n == 63) {
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56), f(m57), f(m58), f(m59), f(m60), f(m61), f(m62));
    }
    else if constexpr (n == 64) {
        // The ladder ends here without a final else, so a count that had no branch would call f
        // for nothing and leave the value out in silence; the upper bound in the assert is what
        // rules that out. Raising the limit therefore takes three changes together: a probe at the
        // top of member_count, the bound in the assert, and a branch here.
        const auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32, m33, m34, m35, m36, m37, m38, m39, m40, m41, m42, m43, m44, m45, m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63] = v;
        (f(m0), f(m1), f(m2), f(m3), f(m4), f(m5), f(m6), f(m7), f(m8), f(m9), f(m10), f(m11), f(m12), f(m13), f(m14), f(m15), f(m16), f(m17), f(m18), f(m19), f(m20), f(m21), f(m22), f(m23), f(m24), f(m25), f(m26), f(m27), f(m28), f(m29), f(m30), f(m31), f(m32), f(m33), f(m34), f(m35), f(m36), f(m37), f(m38), f(m39), f(m40), f(m41), f(m42), f(m43), f(m44), f(m45), f(m46), f(m47), f(m48), f(m49), f(m50), f(m51), f(m52), f(m53), f(m54), f(m55), f(m56), f(m57), f(m58), f(m59), f(m60), f(m61), f(m62), f(m63));
    }
}

// The traits from here on answer false for a general type and true through a specialisation that
// matches the exact template. A class derived from one of those templates does not match, since
// partial specialisation looks at the type itself and not at its bases.
template <class T>
inline constexpr bool is_shared_const = false;
// Constness of the pointed-to type is what decides: std::shared_ptr<const T> matches and folds by
// presence alone, while std::shared_ptr<T> does not match and has its contents folded by the
// general pointer branch. Adding or dropping that const in a field's declaration thus changes what
// the digest covers.
template <class T>
inline constexpr bool is_shared_const<std::shared_ptr<const T>> = true;
template <class T>
inline constexpr bool is_unordered_map = false;
// All five template parameters are spelled out so that a map with its own hash, equality or
// allocator is still recognised. One that slipped past would meet Range instead and fold in bucket
// order.
template <class K, class V, class H, class E, class A>
inline constexpr bool is_unordered_map<std::unordered_map<K, V, H, E, A>> = true;
template <class T>
inline constexpr bool is_unordered_set = false;
// A set has no mapped value, hence four parameters here, and fold_sorted_keys has to know the two
// kinds apart to find the key in an entry.
template <class K, class H, class E, class A>
inline constexpr bool is_unordered_set<std::unordered_set<K, H, E, A>> = true;
template <class T>
inline constexpr bool is_function = false;
// This matches std::function of any signature. A plain function pointer or a lambda type is not
// covered.
template <class S>
inline constexpr bool is_function<std::function<S>> = true;
template <class T>
inline constexpr bool is_glm = false;
// Any length, component type and precision qualifier matches, so integer and double vectors take
// the same path as the float ones.
template <glm::length_t N, class T, glm::qualifier Q>
inline constexpr bool is_glm<glm::vec<N, T, Q>> = true;
// C is the number of columns and R the number of rows; indexing such a matrix gives a column,
// which is itself a glm vector and matches the specialisation above when fold_any comes back to
// it.
template <glm::length_t C, glm::length_t R, class T, glm::qualifier Q>
inline constexpr bool is_glm<glm::mat<C, R, T, Q>> = true;
// A quaternion is a template of its own in glm, neither a vector nor a matrix, so it needs its own
// line.
template <class T, glm::qualifier Q>
inline constexpr bool is_glm<glm::qua<T, Q>> = true;

// Only asks whether save::variant_base can be called on a const T; the call itself is never run
// here. That lets a type of the world's own that stands on a variant count as one, where a match
// on std::variant alone would miss it.
template <class T>
concept Variant = requires(const T& v) { save::variant_base(v); };
// The size is asked for along with the iterators because the count is folded ahead of the
// elements. Strings, hash containers and std::array would meet this concept too, which is why
// fold_any tests for each of them earlier.
template <class T>
concept Range = requires(const T& v) {
    v.begin();
    v.end();
    v.size();
};

// Declared ahead of its body because the overloads of fold_by_hand and fold_sorted_keys call it,
// and it calls them in turn. The recursion between them follows the nesting of the value being
// folded.
template <class T>
void fold_any(DigestFold& fold, const T& value);

// Values that are no aggregate, or whose members cannot be value-initialised here.
void fold_by_hand(DigestFold& fold, const std::filesystem::path& path) { fold.text(path.generic_string()); }
// The members are listed by hand, so one added to GunEffect stays out of the digest, with no
// complaint from the compiler, until it gets a line here. Any new overload of fold_by_hand must
// also stand above the body of fold_any: ordinary lookup in a template sees only what was declared
// before it, and argument-dependent lookup does not reach into this unnamed namespace, so a later
// one would be passed over.
void fold_by_hand(DigestFold& fold, const GunEffect& effect) {
    fold_any(fold, effect.name);
    fold_any(fold, effect.on);
    fold_any(fold, effect.id);
    fold_any(fold, effect.node);
}
// Folds through the effect alone. The call goes to the overloads and not to fold_any, so the type
// of effect must be one that an overload already declared takes, or this line stops compiling;
// there is no fallback to a walk over members.
void fold_by_hand(DigestFold& fold, const ShotCreate& create) { fold_by_hand(fold, create.effect); }
// Only the node folds. Where a node leads to further expressions, each of them comes back to this
// overload through fold_any, so a tree is folded from the outside in.
void fold_by_hand(DigestFold& fold, const sim::Expr& expr) { fold_any(fold, expr.node); }

// Makes the result depend on what a hash container holds and not on how it got there. Two equal
// maps can iterate in different orders after different insertions or rehashes, so the entries are
// put in key order first. A map filled as 3, 1, 2 feeds the count 3, then the entries for 1, 2 and
// 3. The key type needs operator<; without it the container does not compile here.
template <class T>
void fold_sorted_keys(DigestFold& fold, const T& map) {
    // Pointers are sorted in place of the entries: the key inside a map's entry is const, so
    // entries could not be moved about, and copying them would cost time and fail for values that
    // cannot be copied. The pointers are valid throughout, as the container is held by const
    // reference and not changed before the function returns.
    std::vector<const typename T::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    // An entry of a set is its own key, while a map's entry is a pair whose first is the key. The
    // trailing return type keeps this a reference into the container; a plain auto would copy a
    // key, perhaps a string, twice for each comparison.
    const auto key = [](const auto* e) -> const auto& {
        if constexpr (is_unordered_set<T>) return *e;
        else return e->first;
    };
    // Keys in these containers are unique, so as long as operator< tells apart any two keys that
    // the container's equality does, no two entries tie and it does not matter that std::sort is
    // unstable. A key type whose operator< ignores some part of it would break this, leaving tied
    // entries in an order that depends on the buckets.
    std::sort(entries.begin(), entries.end(), [&](const auto* a, const auto* b) { return key(a) < key(b); });
    // The count goes in even when it is 0, so an empty container still leaves its mark between its
    // neighbours.
    fold.word(entries.size());
    // The whole entry is folded, key as well as value, so the same values filed under other keys
    // give a different sequence.
    for (const auto* e : entries) fold_any(fold, *e);
}

// Picks one branch at compile time from the type alone, and the first test that holds wins, so the
// order of the branches is part of the rules: several types meet more than one test. Most branches
// split the value and call back here for its parts, until numbers, enumerations, strings and
// records go to save::fold_value. A type that gains a save record moves to the first branch by
// itself, whatever it matched before.
template <class T>
void fold_any(DigestFold& fold, const T& value) {
    // This test has to come first for std::string: a string also converts implicitly to
    // std::filesystem::path, which would send it to fold_by_hand, and it has begin, end and size,
    // which would make it a Range folded character by character. Records come ahead of the rest so
    // that the save's own description of a type, where there is one, decides which of its members
    // count.
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                  save::Record<T> || save::Enumeration<T>) {
        save::fold_value(fold, value);
    } else if constexpr (requires { fold_by_hand(fold, value); }) {
        // Reached by any type that an overload accepts, implicit conversions included, so a
        // std::string_view lands in the path overload. Paths fold as their generic text, with
        // forward slashes on every platform. This comes before the structural tests so that a type
        // with its own overload is never taken apart by its shape.
        fold_by_hand(fold, value);
    } else if constexpr (std::is_same_v<T, std::monostate>) {
    } else if constexpr (save::is_optional<T>) {
        // The leading word keeps an absent value from looking like a present one. An empty
        // optional feeds 0 and stops; an optional holding the number 0 feeds 1 and then the 0.
        fold.word(value ? 1 : 0);
        // Nothing more is fed when the optional is empty, as there is no value to read; the 0
        // already says so. An optional inside an optional works the same way, one word for each
        // level reached.
        if (value) fold_any(fold, *value);
    } else if constexpr (is_shared_const<T>) {
        // This has to be tested before the general pointer branch, which would accept the same
        // type and walk the whole of the shared data. The price is that exchanging one such object
        // for another leaves the digest as it was; only going from null to set, or back, changes
        // it.
        fold.word(value ? 1 : 0);
    } else if constexpr (is_function<T>) {
        // What a std::function will do cannot be read from it, so the fold records just whether it
        // has a target. Two functions that are both set fold alike, however different their
        // targets are.
        fold.word(value ? 1 : 0);
    } else if constexpr (requires { value.get(); *value; }) {  // shared and unique pointers
        // Null feeds 0 and nothing else, which also keeps the next line from reading through a
        // null pointer.
        fold.word(value ? 1 : 0);
        // The object is folded by its contents and its address is left out, since addresses change
        // from run to run. Two pointers to one object therefore fold it twice, just as two equal
        // copies would. Objects that own each other in a ring would recurse without end, so what
        // is reached through these pointers must form a tree or at least have no cycles.
        if (value) fold_any(fold, *value);
    } else if constexpr (Variant<T>) {
        // The cast goes to the underlying variant type named by save::variant_of, because
        // std::visit and index are wanted on that and not on a type built on top of it. It makes a
        // reference, so the held value is not copied.
        const auto& base = static_cast<const save::variant_of<T>&>(value);
        // The index goes first because the alternative's contents may not tell which one it is:
        // two empty alternatives feed nothing of their own, and an alternative of one int looks
        // like another that also wraps one int. Reordering the alternatives in the type changes
        // the index, and so the digest, for the same held value.
        fold.word(base.index());
        // The held alternative comes back through fold_any as its own type, so it may be a record,
        // a list or another variant. std::monostate has an empty branch above, since the index has
        // said all there is to say. A variant left without a value by an exception makes
        // std::visit throw std::bad_variant_access.
        std::visit([&](const auto& a) { fold_any(fold, a); }, base);
    } else if constexpr (is_glm<T>) {
        // Vectors feed their components from index 0 up; matrices feed their columns, each of
        // which returns here as a vector, so a 3 by 3 matrix comes out as nine numbers, column by
        // column. No count is fed because the length is fixed by the type. The member walk could
        // not serve here, as glm keeps vector components in anonymous unions, which structured
        // bindings do not take.
        for (glm::length_t i = 0; i < value.length(); ++i) fold_any(fold, value[i]);
    } else if constexpr (save::is_tuple_like<T>) {
        // std::apply spreads the tuple into its items and the fold over the comma runs them from
        // first to last. The number of items belongs to the type, so it is not fed.
        std::apply([&](const auto&... item) { (fold_any(fold, item), ...); }, value);
    } else if constexpr (is_unordered_map<T> || is_unordered_set<T>) {
        // Tested ahead of Range, which hash containers also satisfy; that branch would take the
        // entries in bucket order and give equal worlds different digests.
        fold_sorted_keys(fold, value);
    } else if constexpr (save::is_array_like<T> || std::is_array_v<T>) {
        // The length of an array is part of its type and cannot differ between two worlds, so the
        // elements go in without a count. A std::array would also pass as a Range and gain a count
        // there, so the order of these two tests affects the result.
        for (const auto& item : value) fold_any(fold, item);
    } else if constexpr (Range<T>) {
        // The count marks where one list ends and the next begins. The lists 1, 2 and then 3 feed
        // 2, 1, 2, 1, 3, while 1 and then 2, 3 feed 1, 1, 2, 2, 3; without the counts both would
        // feed 1, 2, 3.
        fold.word(value.size());
        // Elements go in the container's own order. For a std::vector that order is part of the
        // state, so the same elements shuffled are a different world; std::map and std::set
        // iterate by key already and need no sorting.
        for (const auto& item : value) fold_any(fold, item);
    } else {
        // The last resort is a plain aggregate, taken member by member. A member added to such a
        // struct is folded with no change here, unlike the types in fold_by_hand. A type that is
        // no aggregate and fits none of the branches above normally fails to compile at this
        // point, which is the sign that it needs a record or an overload of its own.
        for_each_member(value, [&](const auto& member) { fold_any(fold, member); });
    }
}

// Hero is saved as robot, pilot, fire_held, lives, blasts.
void fold_hero(DigestFold& fold, const Hero& hero) {
    // The members are named here in place of handing the hero to fold_any, so this list alone
    // decides what of Hero counts. A new member of Hero that is to be saved must be added by hand,
    // at the place it has in the save.
    fold_any(fold, hero.robot);
    fold_any(fold, hero.pilot);
    fold_any(fold, hero.fire_held);
    fold_any(fold, hero.lives);
    fold_any(fold, hero.blasts);
}

// The saved fields of Play in order; ground, assembly, materials and the statics' navigation and
// scenery are rebuilt from the mission and not saved.
template <class Visit>
void visit_saved_fields(const Play& p, Visit&& visit) {
    // Each field is handed over as a name and a closure that folds it into whatever DigestFold it
    // is given. Nothing is folded until the visitor calls the closure, which is how the same list
    // serves both one running digest and a separate digest for each field. The closures capture by
    // reference, so a visitor must call them during the visit and not keep them.
    visit("hero", [&](DigestFold& f) { fold_hero(f, p.hero); });
    // Only the buildings are taken, although the label says statics. Folding the whole of
    // p.statics would bring in the navigation and scenery, which are not saved.
    visit("statics", [&](DigestFold& f) { fold_any(f, p.statics.buildings); });
// The label and the member come from the same token, so they cannot drift apart when a field is
// renamed. The label is a string literal and lives as long as the program, which lets callers keep
// it as a std::string_view. The macro counts on p and visit being the names in scope here, and it
// is undefined right after the list.
#define HV_PLAY_FIELD(name) visit(#name, [&](DigestFold& f) { fold_any(f, p.name); })
    // From here on the list is kept by hand. A field removed from Play stops its line from
    // compiling, but a field added to Play is left out without any warning until it gets a line,
    // and a world that differs only there would give the same digest. The place of a line matters
    // too, as it sets the order in which digest_play feeds the fields.
    HV_PLAY_FIELD(battle);
    HV_PLAY_FIELD(fx);
    HV_PLAY_FIELD(turret_effects);
    HV_PLAY_FIELD(chassis_effects);
    HV_PLAY_FIELD(critical_turns);
    HV_PLAY_FIELD(killed);
    HV_PLAY_FIELD(shells);
    HV_PLAY_FIELD(units);
    // This and hero_id further down are fields of Play itself, so they fold under their own labels
    // and do not show up in the hero entry.
    HV_PLAY_FIELD(hero_designation);
    HV_PLAY_FIELD(clans);
    HV_PLAY_FIELD(relations);
    HV_PLAY_FIELD(attitudes);
    HV_PLAY_FIELD(shield_flashes);
    HV_PLAY_FIELD(player_clan);
    HV_PLAY_FIELD(hero_id);
    HV_PLAY_FIELD(targets);
    HV_PLAY_FIELD(progression);
    HV_PLAY_FIELD(robots);
    HV_PLAY_FIELD(emplacements);
    HV_PLAY_FIELD(heard);
    HV_PLAY_FIELD(weights);
    HV_PLAY_FIELD(names);
    HV_PLAY_FIELD(selector);
    HV_PLAY_FIELD(voice_pick);
    HV_PLAY_FIELD(capture_standby);
    HV_PLAY_FIELD(building_fire_floor);
    HV_PLAY_FIELD(god);
    HV_PLAY_FIELD(flights);
    HV_PLAY_FIELD(spent);
    HV_PLAY_FIELD(anchors);
    HV_PLAY_FIELD(deaths);
    HV_PLAY_FIELD(pending_events);
    HV_PLAY_FIELD(exploding);
    HV_PLAY_FIELD(deleted);
    HV_PLAY_FIELD(unit_surfaces);
    HV_PLAY_FIELD(sun_told);
    HV_PLAY_FIELD(daylit);
    HV_PLAY_FIELD(paused);
    HV_PLAY_FIELD(fallen);
    HV_PLAY_FIELD(training);
    // These are the buildings held directly by Play; the ones inside statics fold under the
    // statics label, so a difference in one does not appear under the other.
    HV_PLAY_FIELD(buildings);
    HV_PLAY_FIELD(modes);
    HV_PLAY_FIELD(selected);
    HV_PLAY_FIELD(factories);
    HV_PLAY_FIELD(stores);
    HV_PLAY_FIELD(ratio);
    HV_PLAY_FIELD(level);
    HV_PLAY_FIELD(spawned);
    HV_PLAY_FIELD(added);
    HV_PLAY_FIELD(reskinned);
    HV_PLAY_FIELD(building_effects);
    HV_PLAY_FIELD(gun_effects_made);
    HV_PLAY_FIELD(lens);
    HV_PLAY_FIELD(driving);
    HV_PLAY_FIELD(command);
    HV_PLAY_FIELD(outer);
    HV_PLAY_FIELD(outer_mode);
    // This counts like any other field, so two worlds that agree in everything else but not in
    // mouse sensitivity have different overall digests. The list from play_field_digests shows
    // when this is the field that differs.
    HV_PLAY_FIELD(mouse_sensitivity);
    HV_PLAY_FIELD(commander);
    HV_PLAY_FIELD(construction);
    HV_PLAY_FIELD(economy);
    HV_PLAY_FIELD(research);
    HV_PLAY_FIELD(places);
    HV_PLAY_FIELD(mindless);
    HV_PLAY_FIELD(reserved);
    HV_PLAY_FIELD(weather);
    HV_PLAY_FIELD(walk_seed);
    HV_PLAY_FIELD(flight_seed);
    // A new field goes above the #undef, since the macro does not exist after it.
    HV_PLAY_FIELD(grazing);
#undef HV_PLAY_FIELD
}

}  // namespace

// Gives one number for the whole saved state by running every field through a single fold. Equal
// worlds give equal digests, while a mismatch says only that something differs; play_field_digests
// tells which field. As with any 64-bit digest of larger data, two equal numbers are strong
// evidence of equal state and not proof.
std::uint64_t digest_play(const Play& play) {
    DigestFold fold;
    // The fold is captured by reference and lives across all the calls, so each field carries on
    // from the state the one before it left. The name is ignored, so renaming a field does not
    // change this digest, while moving its line in the list changes the sequence that is fed.
    visit_saved_fields(play, [&](std::string_view, const auto& fold_field) { fold_field(fold); });
    // Read only after the visit has finished, so that the last field in the list is included.
    return fold.value();
}

// Folds the same fields in the same order as digest_play, but each on its own, to find where two
// worlds part. Comparing two results entry by entry points straight at the fields that differ: if
// only battle has changed, only the battle entry changes, and fx after it stays as it was.
std::vector<std::pair<std::string_view, std::uint64_t>> play_field_digests(const Play& play) {
    // The names are views of the string literals in visit_saved_fields, so they remain valid after
    // this function returns and need no copies.
    std::vector<std::pair<std::string_view, std::uint64_t>> out;
    visit_saved_fields(play, [&](std::string_view name, const auto& fold_field) {
        // The fold has to be made anew inside the visitor. Shared between calls, it would carry
        // every earlier field along, and one early difference would show up in all the entries
        // after it.
        DigestFold fold;
        fold_field(fold);
        // The value is taken as soon as its one field is folded. These numbers cannot be combined
        // into the result of digest_play, which runs one unbroken fold over all the fields.
        out.emplace_back(name, fold.value());
    });
    // There is one entry for each visit, in visiting order, whatever the fields hold: an empty
    // list or an unset optional still gets its entry. Two results from the same build therefore
    // line up index by index.
    return out;
}

}  // namespace halvore::world
