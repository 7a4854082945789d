#pragma once
// What the desktop gives a program and only some systems have: the registry, native message
// boxes, a folder picker, showing a file in the file manager, the program's own file, the
// environment and a backtrace of the current thread. Windows has all of it; elsewhere there is no
// registry, boxes go through SDL when a display is there (else to standard error), the picker is
// zenity when it is installed, and the file manager is reached through xdg-open.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvore::platform {

// Paths and UTF-8 text. On Windows a std::filesystem::path made from a narrow string would be
// taken in the ANSI code page; these never are.
std::filesystem::path path_from_utf8(std::string_view text);
// The path as UTF-8, or none when it is not valid Unicode.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);
// The path as UTF-8 with invalid pieces replaced by U+FFFD, for messages.
std::string path_display(const std::filesystem::path& path);

// The program's arguments after its own name, in UTF-8: on Windows split from the wide command
// line (argv holds the ANSI code page's text), elsewhere argv as given.
std::vector<std::string> program_arguments(int argc, char** argv);
#ifdef _WIN32
// A command line split as the system splits a program's, without its first piece (the program).
std::vector<std::string> split_command_line(std::wstring_view command_line);
#endif

// The variable's value when it is set (possibly empty). UTF-8 on Windows, the bytes elsewhere.
std::optional<std::string> environment_value(std::string_view name);
// The file of the running program, or none when the system cannot say.
std::optional<std::filesystem::path> program_file_path();

enum class RegistryRoot { LocalMachine, CurrentUser };
// The string value (REG_SZ or REG_EXPAND_SZ, not expanded, trailing NULs dropped) `value` of the
// key `key` ('\' separated) under `root`; none when the key, the value or valid UTF-16 text is
// missing, and always none where there is no registry.
std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view key, std::string_view value);
// The names of the key's subkeys in the registry's order, invalid UTF-16 becoming U+FFFD. The
// listing stops at the first name that cannot be read. None when the key cannot be opened.
std::optional<std::vector<std::string>> registry_subkey_names(RegistryRoot root, std::string_view key);

enum class MessageLevel { Information, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

// A modal box titled "halvore: " and `title`. True exactly when the user answered Yes; any other
// answer, closing the box, or no box at all is false.
bool show_message_box(MessageLevel level, MessageButtons buttons, std::string_view title, std::string_view text);
// A native dialog for choosing one folder; none when cancelled or when there is no picker.
std::optional<std::filesystem::path> pick_folder(std::string_view title);
// Opens the file manager on `file` (selected where the system can). Not waited for; a failure to
// start it is ignored.
void show_file_in_file_manager(const std::filesystem::path& file);

// A backtrace of the calling thread, one frame a line, innermost first; empty where the system
// gives none.
std::string capture_backtrace();

}  // namespace halvore::platform
