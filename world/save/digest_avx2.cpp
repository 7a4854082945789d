// XXH3 for AVX2: everything in this file is built for it, and runs only where the processor has it.
#include "world/save/digest_avx2.hpp"

#if HALVORE_DIGEST_AVX2
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")
#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>

namespace halvore::world::save {

std::uint64_t hash_block_avx2(const std::uint8_t* data, std::size_t size, std::uint64_t seed) {
    return XXH3_64bits_withSeed(data, size, seed);
}

}  // namespace halvore::world::save
#pragma GCC pop_options
#endif
