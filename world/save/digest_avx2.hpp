#pragma once
// XXH3 built for AVX2, for the processors that have it (hash_block chooses at run time). Not on
// Windows, whose GCC cannot keep 32-byte vectors on the stack aligned.
#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(_WIN32)
#define HALVORE_DIGEST_AVX2 1
#else
#define HALVORE_DIGEST_AVX2 0
#endif

namespace halvore::world::save {

#if HALVORE_DIGEST_AVX2
std::uint64_t hash_block_avx2(const std::uint8_t* data, std::size_t size, std::uint64_t seed);
#endif

}  // namespace halvore::world::save
