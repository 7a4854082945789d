/*
 * Turns a slot index into a file path and hands the saving or loading to the container's
 * functions. Indices count from 0, so the player's slot 7 is index 6. Saving and loading alike get
 * their path from slot_path, and without one no file is touched. The quick save adds its own
 * refusals and the texts for the player.
 */
#include "world/save/slots.hpp"

#include <system_error>

namespace halvore::world::save {
namespace {

constexpr const char* kNoFolder = "the system names no folder to keep it in";

bool is_file(const std::filesystem::path& path) {
    // With the error code, a path that can't be examined counts as no file instead of throwing
    // filesystem_error.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> slot_path(const std::optional<std::filesystem::path>& folder, std::size_t slot) {
    // None covers a missing folder and an index past the last slot alike; callers can't tell
    // which.
    if (!folder || slot >= slot_count) return std::nullopt;
    return *folder / slot_file_name(slot);
}

bool save_refused(const Play& play) {
    return play.training || (play.progression && play.progression->progress.outcome.has_value());
}

platform::Status save_to_slot(const SlotSave& where, std::size_t slot, const Play* play, const MessageLog& messages,
                              const std::string& name) {
    const auto path = slot_path(where.save_folder, slot);
    if (!path) return platform::fail(kNoFolder);
    if (!play) return platform::fail("there is no play to save");
    // Path, play and fingerprint are all checked before save_play runs, so these failures leave
    // the slot's old file as it was.
    if (!where.install) return std::unexpected(where.install.error());
    const SaveInput input{where.mission, where.level, name, where.made, *where.install};
    return save_play(*path, input, *play, messages, where.seam, where.buffers);
}

std::optional<std::string> quick_save(const SlotSave& where, const Play* play, const MessageLog& messages,
                                      const GameText& text, platform::Status* saved_error,
                                      const SaveFailureText& why) {
    // Returns before `saved_error` is written, so after an empty result the caller's status still
    // holds its earlier value.
    if (!play || save_refused(*play)) return std::nullopt;
    const auto looked_up = [&](std::uint32_t number, const char* fallback) {
        // An empty std::function throws when called, hence the test; a number the table lacks also
        // gets the fallback.
        std::optional<std::string> found = text ? text(number) : std::nullopt;
        return found ? *found : std::string(fallback);
    };
    const auto saved = save_to_slot(where, quick_save_slot, play, messages, looked_up(quick_save_name_text, "Quick Save"));
    if (saved_error) *saved_error = saved;
    if (!saved) return "The game was not saved: " + (why ? why(saved.error()) : saved.error().message());
    return looked_up(quick_save_done_text, "Game saved...");
}

bool quick_load_wanted(const std::optional<std::filesystem::path>& save_folder, const Play* play) {
    // Narrower than save_refused: a mission already decided can't be quick saved, but its quick
    // save can still be loaded.
    if (!play || play->training) return false;
    const auto path = slot_path(save_folder, quick_save_slot);
    return path && is_file(*path);
}

std::optional<SaveResult<Head>> read_slot_head(const std::optional<std::filesystem::path>& save_folder,
                                               std::size_t slot) {
    const auto path = slot_path(save_folder, slot);
    if (!path || !is_file(*path)) return std::nullopt;
    return peek_save_head(*path);
}

std::array<std::string, 6> list_slot_names(const std::optional<std::filesystem::path>& save_folder) {
    std::array<std::string, 6> names;
    // The outer test asks whether there is a file, the inner one whether its head was read. Six
    // names cover indices 0 to 5, leaving out the quick save.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (const auto head = read_slot_head(save_folder, i); head && *head) names[i] = (*head)->name;
    return names;
}

SaveResult<LoadedSave> read_slot(const std::optional<std::filesystem::path>& save_folder, std::size_t slot) {
    const auto path = slot_path(save_folder, slot);
    if (!path) return std::unexpected(save_error::Unread{kNoFolder});
    // Unlike read_slot_head, there is no look for the file first; what comes of a missing one is
    // load_save_file's result.
    return load_save_file(*path);
}

SaveResult<RestoredPlay> load_slot(const std::optional<std::filesystem::path>& save_folder, std::size_t slot,
                                   const std::array<std::uint8_t, 32>& fingerprint, const MissionBuilder& build,
                                   std::string* fault) {
    const auto path = slot_path(save_folder, slot);
    if (!path) return std::unexpected(save_error::Unread{kNoFolder});
    return load_play(*path, fingerprint, build, fault);
}

}  // namespace halvore::world::save
