// The user's and the game's key and settings texts: the ini (Grey_3D.ini, dispatcher.ini), the
// user's keys.man, and the .dsc key-name tables. Seeds come from the program's own writers.
#include <string>
#include <string_view>

#include "platform/text.hpp"
#include "tools/fuzz/readers.hpp"
#include "world/keys/bindings.hpp"
#include "world/keys/keymap.hpp"
#include "world/keys/settings.hpp"
#include "world/shell/text.hpp"

namespace halvore::fuzz {

namespace {

// Feeds one damaged byte buffer to the ini, keys.man or .dsc text readers, then passes what they
// find to the functions that use it. Nearly every result is dropped; the bool says only whether
// the reader got something it accepts. The ini and keys.man texts go through utf8_lossy first,
// while the .dsc text is decoded as cp1251. The seed functions make the starting inputs for the
// same three readers, from the program's writers where one is called and from literals otherwise.
std::string_view chars(Input input) { return {reinterpret_cast<const char*>(input.data()), input.size()}; }

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

bool read_ini(Input input) {
    const std::string text = platform::utf8_lossy(chars(input));
    bool found = false;
    // A value found goes through every converter below, whatever its key is for, so each converter
    // also meets text meant for another.
    for (const char* key : {"GAME_LEVEL", "DISPLAY_WIDTH", "WINDOW_MODE", "MOUSE_SENS"})
        if (const auto value = world::ini_find_key(text, "CS", key)) {
            found = true;
            (void)world::parse_ini_int(*value);
            (void)world::read_ini_u32(*value);
            (void)world::ini_flag(*value);
            (void)world::ini_leading_flag(*value);
            (void)world::ini_decimal(*value);
            (void)world::ini_unsigned(*value);
            (void)world::ini_int32(*value);
        }
    (void)world::window_settings_from(text);
    (void)world::parse_dispatcher(text);
    // The writers edit the file's own bytes.
    const std::string raw(chars(input));
    (void)world::set_game_settings(raw, {2, 50, 60, true});
    (void)world::set_video_settings(raw, {800, 600, true, false, true});
    (void)world::set_complete_key(raw, "missions_campaign_campaign_00_mission_01");
    return found;
}

bool read_keys_man(Input input) {
    auto bindings = world::keys::add_extra_defaults(world::keys::built_in_bindings());
    const auto problems = world::keys::read_keys_file(bindings, platform::utf8_lossy(chars(input)));
    // What the file gave must write and read back.
    const std::string written = world::keys::write_keys_file(bindings);
    // The second table starts from the same defaults as the first, so the written text is read
    // onto the same ground as the input was.
    auto again = world::keys::add_extra_defaults(world::keys::built_in_bindings());
    (void)world::keys::read_keys_file(again, written);
    // The loop walks bindings.user while bind_key changes only the other table, so rebinding
    // cannot disturb the iteration.
    for (const auto& b : bindings.user) (void)world::keys::bind_key(again, b.command, b.hold, b.key);
    return problems.empty();
}

bool read_dsc(Input input) {
    std::string text;
    world::decode_cp1251(chars(input), text);
    // One decoded text fills both tables, so a single input reaches the key labels and the command
    // help alike.
    world::keys::KeyTexts texts{world::keys::parse_dsc_table(text), world::keys::parse_dsc_table(text)};
    for (const auto& [name, label] : texts.scan_labels) (void)world::keys::key_label(texts, name);
    for (const auto& row : world::keys::command_table()) (void)world::keys::command_help_text(texts, row);
    return !texts.scan_labels.empty();
}

Seeds ini_seeds() {
    std::string ini = world::set_game_settings("", {1, 100, 80, true});
    // The video settings are written into the text that already holds the game settings, so one
    // seed carries both.
    ini = world::set_video_settings(ini, {1024, 768, false, true, false});
    const std::string dispatcher = world::set_complete_key("[COMPLETE]\r\n", "missions_single_01").value_or("");
    return {bytes_of(ini), bytes_of("; the game's own\r\n[CS]\r\nGAME_LEVEL=+2\r\n[LEVEL_RATIO]\r\nEASY=0.5\r\n"),
            bytes_of(dispatcher)};
}

Seeds keys_man_seeds() {
    auto bindings = world::keys::add_extra_defaults(world::keys::built_in_bindings());
    bindings.user = {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}, {"CMD_MAP", "SCAN_LALT", "SCAN_M"}};
    // The second text pairs a line of three words with one of six, so mutation starts from both a
    // row of the right length and a wrong one.
    return {bytes_of(world::keys::write_keys_file(bindings)), bytes_of("CMD_HELP SCAN_NULL\nnot three words here at all\n")};
}

Seeds dsc_seeds() {
    // The escaped bytes lie above 0x7F, so they depend on the cp1251 step, and the second text
    // gives CMD_HELP twice to try a duplicate name.
    return {bytes_of("SCAN_F2\t\xCF\xEE\xEC\xEE\xF9\xFC\r\nSCAN_M  Map\r\n"), bytes_of("CMD_HELP Help\r\nCMD_HELP Again\r\n")};
}

}  // namespace halvore::fuzz
