#pragma once
// Python's cbor2 as an independent reader of what we write: runs a script on a file and gives
// what it printed (its errors included).
#include <filesystem>
#include <string>

#include "tests/support/child_process.hpp"

namespace halvore::test {

// Python's cbor2 with zlib and hashlib reads the file as an independent peer: the prefix, the
// digest, the raw DEFLATE body and its items as a CBOR sequence.
inline constexpr const char* save_peer_script = R"PY(
import hashlib, io, struct, sys, zlib
import cbor2
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'HALVRSAV'
version, length = struct.unpack_from('<II', data, 8)
assert version == 1
assert hashlib.sha256(data[:-32]).digest() == data[-32:]
print(repr(cbor2.loads(data[16:16 + length])))
body = zlib.decompress(data[16 + length:-32], -15)
stream = io.BytesIO(body)
decoder = cbor2.CBORDecoder(stream)
while stream.tell() < len(body):
    print(repr(decoder.decode()))
)PY";

inline std::string run_python(const std::filesystem::path& script, const std::filesystem::path& file) {
    const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
    return run_command(command).out;
}

}  // namespace halvore::test
