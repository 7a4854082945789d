#pragma once
// What the desktop gives a program and only some systems have. This first slice holds the
// registry alone; off Windows it answers "not there", so the rest of the program stays portable.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvore::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };
// The string value (REG_SZ or REG_EXPAND_SZ, not expanded, trailing NULs dropped) `value` of the
// key `key` ('\' separated) under `root`; none when the key, the value or valid UTF-16 text is
// missing, and always none where there is no registry.
std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view key, std::string_view value);
// The names of the key's subkeys in the registry's order, invalid UTF-16 becoming U+FFFD. The
// listing stops at the first name that cannot be read. None when the key cannot be opened.
std::optional<std::vector<std::string>> registry_subkey_names(RegistryRoot root, std::string_view key);

}  // namespace halvore::platform
