#include "app/slots.hpp"

#include <system_error>

#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "world/save/container.hpp"
#include "world/shell/missions.hpp"

namespace halvore::app {

namespace fs = std::filesystem;

std::optional<std::expected<world::save::Head, std::string>> read_slot_head(const std::optional<fs::path>& save_folder,
                                                                             std::size_t index) {
    if (!save_folder) return std::nullopt;
    const fs::path path = *save_folder / world::save::slot_file_name(index);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto head = world::save::peek_save_head(path);
    if (!head) return std::unexpected(world::save::save_error_text(head.error()));
    return std::move(*head);
}

std::vector<world::SlotEntry> fill_save_slot_labels(const std::optional<fs::path>& save_folder,
                                                    const fs::path& game_folder, std::size_t first, std::size_t end) {
    std::vector<world::SlotEntry> labels;
    for (std::size_t i = first; i < end; ++i) {
        const auto head = read_slot_head(save_folder, i);
        if (!head) {
            labels.push_back({});
        } else if (!*head) {
            labels.push_back({head->error(), false});
        } else {
            // A mission that has gone from the game folder leaves the title empty; the save is
            // still listed as loadable, and loading it says what is wrong.
            std::string title;
            if (const auto folder = formats::resolve_game_path(game_folder, (*head)->mission))
                title = std::string(formats::trim_unicode(world::read_mission_descr(*folder)));
            labels.push_back({(*head)->name + " : " + title, true});
        }
    }
    return labels;
}

}  // namespace halvore::app
