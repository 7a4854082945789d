#include "tests/support/synthetic_install.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <map>

#include "tests/support/arealmap_writer.hpp"
#include "tests/support/cfg_writer.hpp"
#include "tests/support/exp_writer.hpp"
#include "tests/support/fxid_writer.hpp"
#include "tests/support/landmesh_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/materials_writer.hpp"
#include "tests/support/menu_art_writer.hpp"
#include "tests/support/mission_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/pe_writer.hpp"
#include "tests/support/research_writer.hpp"
#include "tests/support/rsli_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/sky_writer.hpp"
#include "tests/support/sound_writer.hpp"
#include "tests/support/synthetic_models.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/text_install_writer.hpp"
#include "tests/support/tfnt_writer.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

namespace {

using Files = std::vector<SyntheticFile>;

void add(Files& files, std::string path, std::vector<std::uint8_t> bytes) {
    files.push_back({std::move(path), std::move(bytes)});
}
void add_text(Files& files, std::string path, std::string_view text) { add(files, std::move(path), bytes_of(text)); }

// ---- Pictures

// A small RGB 565 texture with its mip levels: a checker of two colours, each level a quarter of
// the one before.
std::vector<std::uint8_t> checker_texture(std::uint32_t size, std::uint16_t a, std::uint16_t b, std::uint32_t flags = 0) {
    TexmFixture t{.width = size, .height = size, .flags = flags, .format = 565};
    for (std::uint32_t s = size; s >= 1; s /= 2) {
        std::vector<std::uint8_t> level;
        for (std::uint32_t y = 0; y < s; ++y)
            for (std::uint32_t x = 0; x < s; ++x) {
                const std::uint16_t c = (((x * 4 / s) + (y * 4 / s)) % 2) ? a : b;
                level.push_back(static_cast<std::uint8_t>(c));
                level.push_back(static_cast<std::uint8_t>(c >> 8));
            }
        t.levels.push_back(std::move(level));
    }
    t.mip_count = static_cast<std::uint32_t>(t.levels.size());
    return write_texm(t);
}

// Clouds over a clear sky: a 16-bit texture with alpha (4444), white puffs on a see-through ground.
std::vector<std::uint8_t> clouds_texture(std::uint32_t size) {
    TexmFixture t{.width = size, .height = size, .format = 4444};
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const bool puff = ((x / 4) * 3 + (y / 4) * 5) % 7 < 2;
            const std::uint16_t c = puff ? 0xAFFF : 0x1FFF;
            level.push_back(static_cast<std::uint8_t>(c));
            level.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    t.levels = {std::move(level)};
    return write_texm(t);
}

// A 32-bit texture of one level: a vertical gradient from `top` to `bottom` (R, G, B, A bytes).
std::vector<std::uint8_t> gradient_texture(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> top,
                                           std::array<std::uint8_t, 4> bottom, bool pages = false) {
    TexmFixture t{.width = w, .height = h, .format = 8888};
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int k : {2, 1, 0, 3})  // stored blue, green, red, alpha
                level.push_back(static_cast<std::uint8_t>(top[k] + (static_cast<int>(bottom[k]) - top[k]) *
                                                                       static_cast<int>(y) / static_cast<int>(h)));
    t.levels = {std::move(level)};
    if (pages) {
        const auto hw = static_cast<std::uint16_t>(w / 2), hh = static_cast<std::uint16_t>(h / 2);
        t.pages = std::vector<std::array<std::uint16_t, 4>>{{0, hw, 0, hh}, {hw, hw, 0, hh}, {0, hw, hh, hh}, {hw, hw, hh, hh}};
    }
    return write_texm(t);
}

std::vector<std::uint8_t> grey_palette() {
    std::vector<std::uint8_t> palette(1024);
    for (std::size_t i = 0; i < 256; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<std::uint8_t>(i);
    return palette;
}

// The game font and the menu fonts: the glyph table's readable letters (tfnt_writer.hpp).
std::vector<std::uint8_t> font_bytes() { return write_tfnt(glyph_table_tfnt()); }

std::vector<std::uint8_t> game_font() {
    return write_rsli({.members = {{.name = "ARIALTEX.TFT", .method = 0x40, .data = font_bytes()},
                                   {.name = "PAL.PAL", .method = 0x100, .data = write_ipol_palette(grey_palette())}}});
}

// ---- Materials and textures

struct MaterialUse {
    std::string name, texture;
    std::uint16_t a, b;  // checker colours
    std::uint8_t kind;   // surface kind
};

const std::vector<MaterialUse>& material_uses() {
    static const std::vector<MaterialUse> uses = {
        {"METAL", "metal", 0x8410, 0x632C, 1},     {"CONCRETE", "concrete", 0xAD55, 0x94B2, 2},
        {"BARK", "bark", 0x6A45, 0x5182, 3},       {"STONE", "stone", 0x7BCF, 0x630C, 2},
        {"GLOW", "glow", 0xFFE0, 0xFD20, 0},       {"GRASS", "grass", 0x3C66, 0x2C44, 4},
        {"ROCK", "rock", 0x8C51, 0x738E, 2},       {"WATER", "water", 0x129F, 0x0A5C, 5},
        {"DETAIL", "detail", 0x9CD3, 0x8C51, 0}};
    return uses;
}

std::vector<std::uint8_t> material_library() {
    std::vector<MaterialFixture> list;
    for (const auto& u : material_uses()) {
        // Opaque (alpha 100 %) and without a page (0xFF).
        MaterialLayerFixture layer{.colours = {{{200, 200, 200, 255}, {128, 128, 128, 255}, {64, 64, 64, 255}, {0, 0, 0, 255}}},
                                   .layer_a = 100,
                                   .layer_b = 0xFF,
                                   .texture = u.texture};
        // Only water hurts the machines that wade in it.
        MaterialFixture m{.name = u.name, .surface_kind = u.kind, .surface_value = u.name == "WATER" ? 1.0f : 0.0f,
                          .layers = {layer}};
        if (u.name == "GLOW" || u.name == "WATER") {
            m.layers.push_back(layer);
            m.layers.back().colours[0] = {255, 255, 255, 200};
            m.sequences = {{.word = 1, .steps = {{0, 250}, {1, 250}}}};
        }
        list.push_back(std::move(m));
    }
    return write_material_library(list);
}

std::vector<std::uint8_t> texture_library() {
    std::vector<VtarMember> members;
    for (const auto& u : material_uses()) members.push_back({u.texture, vtar_code("Texm"), checker_texture(16, u.a, u.b)});
    members.push_back({"sky_day", vtar_code("Texm"), gradient_texture(16, 16, {90, 140, 230, 255}, {200, 220, 255, 255})});
    members.push_back({"sky_night", vtar_code("Texm"), gradient_texture(16, 16, {5, 5, 30, 255}, {30, 30, 70, 255})});
    members.push_back({"clouds", vtar_code("Texm"), clouds_texture(16)});
    members.push_back({"sun", vtar_code("Texm"), gradient_texture(8, 8, {255, 250, 200, 255}, {255, 200, 80, 255})});
    members.push_back({"moon", vtar_code("Texm"), gradient_texture(8, 8, {230, 230, 240, 255}, {160, 160, 180, 255})});
    members.push_back({"spark", vtar_code("Texm"), gradient_texture(8, 8, {255, 255, 255, 255}, {255, 160, 0, 0})});
    members.push_back({"smoke", vtar_code("Texm"), gradient_texture(8, 8, {90, 90, 90, 200}, {40, 40, 40, 0})});
    members.push_back({"raindrop", vtar_code("Texm"), gradient_texture(4, 8, {180, 200, 255, 160}, {180, 200, 255, 0})});
    return write_vtar(members);
}

std::vector<std::uint8_t> lightmap_library() {
    return write_vtar({{"lm_land", vtar_code("Texm"), checker_texture(16, 0xFFFF, 0xDEFB)},
                       {"lm_building", vtar_code("Texm"), checker_texture(8, 0xFFFF, 0xCE79)},
                       // A warm glow without blue, baked onto the big rock.
                       {"lm_rock", vtar_code("Texm"), checker_texture(8, 0xFE60, 0xFD20)}});
}

// ---- Effects, sounds, explosions

std::vector<std::uint8_t> effect(float duration, std::vector<EmitterFixture> emitters, std::uint32_t flags = 0) {
    return write_fxid({.duration = duration, .jitter_span = 0.1f, .flags = flags, .emitters = std::move(emitters)});
}

// A light of type 1 (flagged) and a sound that loops over the whole effect.
EmitterFixture warm_light(float from = 0.0f) {
    return {.kind = 1,
            .values = {{8, from}, {12, 1.0f}, {40, 1.0f}, {44, 1.0f}, {48, 1.0f}, {52, 1.0f}, {56, 1.0f}, {60, 1.0f},
                       {64, 1.0f}, {68, 0.8f}, {72, 0.5f}, {80, 1.0f}, {84, 0.8f}, {88, 0.5f}, {112, 4.0f}, {116, 4.0f}},
            .words = {{4, 1}}};
}
EmitterFixture glow() { return {.kind = 3, .name = "glow", .second_name = "GLOW"}; }
EmitterFixture looping_sound(std::string sound) {
    return {.kind = 2, .name = std::move(sound), .values = {{8, 0.0f}, {12, 1.0f}}, .words = {{4, 2}}};
}

// A dozen stone chunks thrown up and out over the first quarter of the effect, falling from then
// on (the frame's first axis is the exploding node's up; offsets and sizes grow with the scale).
EmitterFixture rubble() {
    return {.kind = 10,
            .name = "STONE",
            .values = {{8, 1.0f}, {12, 1.0f}, {16, 1.0f}, {20, 0.0f}, {24, 1.0f}, {28, 0.25f}, {56, 0.06f},
                       {68, 0.08f}, {72, 0.4f}, {76, 0.4f}, {80, 0.5f}, {84, 0.5f}, {88, 0.5f}, {92, 0.012f},
                       {96, 0.012f}, {100, 0.012f}, {116, 0.006f}, {120, 0.006f}, {124, 0.006f}, {140, 0.5f}},
            .words = {{36, 1}, {40, 12}}};
}

std::vector<EmitterFixture> explosion_emitters() {
    return {{.kind = 1, .name = "spark", .second_name = "GLOW"}, {.kind = 2, .name = "smoke", .second_name = "STONE"},
            {.kind = 4, .name = "boom.wav"}};
}

std::vector<EmitterFixture> rubble_emitters() {
    auto emitters = explosion_emitters();
    emitters.push_back(rubble());
    return emitters;
}

std::vector<std::uint8_t> effects_library() {
    return write_vtar({
        // A gun's flash at each shot, gone with its sound after a quarter second.
        {"fx_flash", vtar_code("FXID"),
         write_fxid({.default_mode = 1, .duration = 0.25f, .flags = 0x2, .emitters = {glow(), looping_sound("shot.wav")}})},
        // A round's trail: its start follows the shooter.
        {"fx_trail", vtar_code("FXID"), effect(0.0f, {glow()}, 0x1000)},
        // The map's marker over an ore lode.
        {"env_mineral", vtar_code("FXID"), effect(0.0f, {glow()})},
        // A lamp that shows by day only, pulsing every two seconds.
        {"fx_beacon", vtar_code("FXID"),
         write_fxid({.default_mode = 2, .duration = 2.0f, .flags = 0x80, .emitters = {warm_light(0.05f)}})},
        {"fx_muzzle", vtar_code("FXID"), effect(0.2f, {{.kind = 1, .name = "spark", .second_name = "GLOW"}, {.kind = 4, .name = "shot.wav"}})},
        {"fx_explosion", vtar_code("FXID"), write_fxid({.default_mode = 1, .duration = 1.5f, .jitter_span = 0.1f, .flags = 0x2, .emitters = explosion_emitters()})},
        // A building's node blowing up: the explosion and its rubble, gone after eight seconds.
        {"fx_rubble", vtar_code("FXID"),
         write_fxid({.default_mode = 1, .duration = 8.0f, .jitter_span = 0.1f, .flags = 0x2, .emitters = rubble_emitters()})},
        {"fx_smoke", vtar_code("FXID"), effect(3.0f, {{.kind = 2, .name = "smoke", .second_name = "STONE"}})},
        {"fx_engine", vtar_code("FXID"), effect(0.0f, {{.kind = 3, .name = "glow", .second_name = "GLOW"}}, 0x800)},
        {"fx_rain", vtar_code("FXID"), effect(0.0f, {{.kind = 8, .name = "raindrop", .second_name = "WATER"}})},
        // A bolt of lightning: its flash and its thunder.
        {"fx_lightning", vtar_code("FXID"),
         effect(0.6f, {{.kind = 1, .name = "spark", .second_name = "GLOW"}, glow(), {.kind = 4, .name = "boom.wav"}})},
    });
}

std::vector<std::uint8_t> system_library() {
    return write_vtar({
        {"sys_select", vtar_code("FXID"), effect(0.5f, {{.kind = 5, .name = "glow", .second_name = "GLOW"}})},
        {"sys_spark", vtar_code("FXID"), effect(0.3f, {{.kind = 1, .name = "spark", .second_name = "GLOW"}})},
    });
}

ExplosionFixture explosion(float damage, float radius, std::string effect_name) {
    ExplosionFixture e{.kind = 1, .damage = damage, .radius = radius, .values = {0.5f, 1.0f}};
    e.slots[0] = {"effects.rlb", std::move(effect_name)};
    e.slots[1] = {"sounds.lib", "boom.wav"};
    return e;
}

// An explosion that takes its damage off the node it struck.
ExplosionFixture direct_hit(float damage, float radius, std::string effect_name) {
    ExplosionFixture e = explosion(damage, radius, std::move(effect_name));
    e.kind = 2;
    return e;
}

// Short sine tones at 22050 Hz: a period in frames and a length in frames.
struct Sound {
    const char* name;
    std::uint32_t period;
    std::uint64_t frames;
};
constexpr Sound kSounds[] = {{"shot.wav", 25, 2646}, {"boom.wav", 200, 8820}, {"step.wav", 100, 1764},
                             {"click.wav", 12, 882}, {"select.wav", 33, 2205}};
constexpr Sound kVoices[] = {{"v_ready.wav", 67, 6615},    {"v_enemy.wav", 56, 6615},    {"v_welcome.wav", 84, 11025},
                             {"v_yes.wav", 45, 4410},      {"v_complete.wav", 90, 8820}, {"v_failed.wav", 120, 8820},
                             {"v_warning.wav", 30, 4410}};
constexpr std::uint32_t kSoundRate = 22050;

std::vector<std::uint8_t> sound(const Sound& s) {
    return write_tone({.rate = kSoundRate, .frames = s.frames, .amplitude = 0.4f, .period = s.period, .sine = true});
}

// A second of a stereo sine as Ogg Vorbis, with a fixed stream serial.
std::vector<std::uint8_t> music(std::uint32_t period) {
    auto ogg = write_tone({.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS, .rate = kSoundRate, .channels = 2,
                           .frames = kSoundRate, .amplitude = 0.3f, .period = period, .sine = true});
    set_ogg_serial(ogg, 0x48564F52u);
    return ogg;
}

// ---- Key tables, ini, texts

// A machine's key table: each pressed action's note names the command it stands for. W and S walk
// (ramped), A and D sidestep, the mouse turns the hero's body, or a robot's turret (wrapping round;
// its body follows while the turret is locked, and keypad 5 locks or frees it), and raises the
// turret; the left button fires the selected guns while held.
std::string machine_table(bool hero) {
    const auto at_once = [](ActionRow row) {
        row.ramp = "0";
        row.ramp_time = "0";
        return row;
    };
    const auto both = [&](std::vector<ActionRow>& rows, ActionRow press, std::string release_value) {
        ActionRow release = press;
        release.pressed = "0";
        release.value = std::move(release_value);
        release.note.clear();
        rows.push_back(std::move(press));
        rows.push_back(std::move(release));
    };
    std::vector<ActionRow> rows;
    both(rows, {.key = "SCAN_W", .target = "CICLS_ENGINE", .command = "MCMD_WALK_F", .note = "OBJ_MOVE_FORWARD"}, "0.0");
    both(rows, {.key = "SCAN_S", .target = "CICLS_ENGINE", .command = "MCMD_WALK_B", .value = "-1.0",
                .note = "OBJ_MOVE_BACKWARD"},
         "0.0");
    both(rows, at_once({.key = "SCAN_A", .target = "CICLS_ENGINE", .command = "MCMD_LEFT", .note = "OBJ_MOVE_LEFT"}),
         "1.0");
    both(rows, at_once({.key = "SCAN_D", .target = "CICLS_ENGINE", .command = "MCMD_RIGHT", .note = "OBJ_MOVE_RIGHT"}),
         "1.0");
    // Moving the mouse right turns right and moving it toward oneself looks down.
    if (hero)
        rows.push_back(
            at_once({.key = "SCAN_MOUSE_X", .target = "CICLS_BODY", .command = "MCMD_ANGLE_Z", .value = "0.1"}));
    else
        rows.push_back(at_once({.key = "SCAN_MOUSE_X", .target = "CICLS_TURRET", .command = "MCMD_ANGLE_X",
                                .value = "0.1", .state = "MAN_WRAP"}));
    rows.push_back(
        at_once({.key = "SCAN_MOUSE_Y", .target = "CICLS_TURRET", .command = "MCMD_ANGLE_Y", .value = "-0.1"}));
    both(rows, at_once({.key = "SCAN_LMOUSE", .target = "CICLS_MULTIGUN", .command = "MCMD_STATE",
                        .state = "CIS_SWITCHON", .note = "FIRE_SELECTED_CONT"}),
         "1.0");
    rows.push_back({.key = "SCAN_W_1", .target = "CICLS_MULTIGUN", .command = "MCMD_SELECT", .index = "1",
                    .state = "CIS_SWITCH_INV", .note = "SELECT_WEAPON_(n)"});
    rows.push_back({.key = "SCAN_N", .target = "CICLS_CAMERA", .command = "MCMD_STATE", .state = "CIS_INFRARED_INV",
                    .note = "CAMERA_INFRARED"});
    if (!hero)
        rows.push_back(at_once({.key = "SCAN_G_5", .target = "CICLS_TURRET", .command = "MCMD_LOCK",
                                .state = "CIS_SWITCH_INV", .note = "TURRET_LOCK"}));
    return write_action_table(rows);
}

// A manned tower's key table: the mouse turns and raises its turret (the turn wraps around), the
// left button fires.
std::string tower_table() {
    return write_action_table({
        {.key = "SCAN_MOUSE_X", .target = "CICLS_TURRET", .command = "MCMD_ANGLE_X", .state = "MAN_WRAP", .ramp = "0",
         .ramp_time = "0"},
        {.key = "SCAN_MOUSE_Y", .target = "CICLS_TURRET", .command = "MCMD_ANGLE_Y", .ramp = "0", .ramp_time = "0"},
        {.key = "SCAN_LMOUSE", .target = "CICLS_MULTIGUN", .command = "MCMD_STATE", .state = "CIS_SWITCHON",
         .ramp = "0", .ramp_time = "0", .note = "FIRE_SELECTED_CONT"},
        {.key = "SCAN_LMOUSE", .pressed = "0", .target = "CICLS_MULTIGUN", .command = "MCMD_STATE",
         .state = "CIS_SWITCHON", .ramp = "0", .ramp_time = "0"},
    });
}

// The texts of the key names and commands, one "NAME text" a line.
std::string scan_code_table() {
    return "SCAN_W W\r\nSCAN_S S\r\nSCAN_A A\r\nSCAN_D D\r\nSCAN_N N\r\nSCAN_F7 F7\r\nSCAN_F8 F8\r\n"
           "SCAN_LMOUSE Left mouse button\r\nSCAN_G_5 Keypad 5\r\nSCAN_W_1 1\r\n";
}

std::string command_table() {
    return "CMD_OBJ_MOVE_FORWARD Forward\r\nCMD_OBJ_MOVE_BACKWARD Back\r\nCMD_OBJ_MOVE_LEFT Step left\r\n"
           "CMD_OBJ_MOVE_RIGHT Step right\r\nCMD_FIRE_SELECTED_CONT Fire\r\nCMD_QUICK_SAVE Quick save\r\n"
           "CMD_QUICK_LOAD Quick load\r\n";
}

std::string ini_text() {
    return "[CS]\r\nGAME_LEVEL=1\r\nMOUSE_SENS=100\r\nSFX_VOLUME=100\r\nCD_VOLUME=100\r\nPLAY_CD_MUSIC=1\r\n"
           "SUBTITLES=1\r\nREFLECTIONS=1\r\nDISPLAY_WIDTH=800\r\nDISPLAY_HEIGHT=600\r\nWINDOW_MODE=0\r\n"
           "FULL_RESEARCH_TREE=0\r\nFORCE_SOFTWARE_CURSOR=0\r\n"
           "[LEVEL_RATIO]\r\nEASY=0.6\r\nMEDIUM=1.0\r\nHARD=1.5\r\n"
           "[TEMP]\r\nNORMALIZE=100\r\nOFFENCE_MIN=0\r\nOFFENCE_MAX=100\r\nDEFENCE_MIN=0\r\nDEFENCE_MAX=100\r\n";
}

// The game's strings by id; the text table names them.
const std::map<std::uint32_t, std::string>& game_strings() {
    static const std::map<std::uint32_t, std::string> strings = {
        {1, "Grey Frontier"},       {2, "Synthetic campaign"}, {3, "Welcome to the frontier."},
        {4, "The raiders are near."}, {5, "Mission won."},     {6, "Mission lost."},
        {16, "Destroy the raiders' tower."}, {17, "Keep the headquarters standing."}, {18, "Take the ore mine."},
        {32, "Walker"}, {33, "Strider"}, {34, "Goliath"}, {35, "Laser"}, {36, "Cannon"},
        // The cockpit's own texts.
        {1014, "done"}, {1015, "open"}, {1017, "Press %s to close"}, {1027, "failed"}, {1541, "Message"},
        {3057, "Mission message"}, {3061, "Bonus objectives"}, {3062, "Mission objectives"}, {5087, "Mission tips"},
        {5088, "Keys"}, {5090, "Messages"}, {6167, "Nothing to show"}, {6168, "Message %d"}, {6169, "Close the help"},
        {6208, "Press %s for the rest"}, {6214, "Info system"},
        // The banner of a decided mission.
        {1012, "Mission accomplished"}, {1013, "Mission failed"}, {5082, "Press Escape to leave the mission"},
        {3075, "Press R to play it again"}, {3076, "Press L to load a saved game"},
        // The game menu and its save page.
        {3080, "Back to the mission"}, {3081, "Save the game"}, {3082, "Leave to the menus"},
        {3083, "Leave the mission"}, {5085, "Game menu"}, {5086, "Save the game"}, {6212, "Save"}, {6213, "Cancel"},
        // The HUD panels' texts.
        {3071, "Gun one"}, {3072, "Gun two"}, {3073, "Gun three"}, {3074, "Gun four"}, {5074, "Satellite map"},
        {5094, "inf"}, {6076, "Drone"}, {6178, "m"}, {6180, "Stop"}, {6182, "Off"}, {6183, "Stay"}, {6184, "Go"},
        {6186, "Follow"}, {6188, "Attack"}, {6189, "Patrol"}, {6190, "Search"}, {6200, "Trooper"}, {6201, "Builder"},
        {6202, "Walker"}, {6203, "Carrier"}, {6204, "Hero"}, {6205, "Unknown"}, {6230, "Commander"}, {6250, "Reload"},
        {6253, "Turret"}, {6255, "Danger"}, {5039, "Building captured."}, {6053, "Large factory"},
        // The design statistics' labels.
        {5069, "Mass"}, {5070, "Speed"}, {5071, "Defence"}, {5072, "Offence"}, {5073, "Length"},
        // The research page.
        {5078, "Choose a project"}, {5079, "Needs:"}, {5080, "Research"}, {6243, "Research them all"},
        {6251, "Start the research"}, {6252, "Stop the research"}};
    return strings;
}

std::vector<std::uint8_t> string_dll() { return write_string_image(game_strings()); }

std::string text_res_cfg() {
    return write_cfg_text({{"game_texts",
                            {{"desc", "resource"}, {"type", "1"}, {"library", "grey3d.dll"}, {"libtype", "dll"},
                             {"title", "1"}, {"campaign", "2"}, {"msg_welcome", "3"}, {"msg_raiders", "4"},
                             {"msg_won", "5"}, {"msg_lost", "6"}, {"obj_tower", "16"}, {"obj_hq", "17"},
                             {"obj_mine", "18"}}}});
}

// The sound table: the world's sounds and voices, the cockpit's sounds and warnings, the results'
// voices, and the five acknowledgements in the plain, small (_S) and big (_B) units' voices.
std::string game_resources_cfg() {
    std::vector<std::pair<std::string, std::string>> voices = {
        {"desc", "resource"}, {"type", "3"}, {"library", "voices.lib"}, {"libtype", "lib"},
        {"V_READY", "SOUND/VOICES/v_ready.wav"}, {"V_ENEMY", "SOUND/VOICES/v_enemy.wav"},
        {"VOICE_ENEMY_DETECTED", "SOUND/VOICES/v_enemy.wav"}, {"VOICE_UNIT_DETECTED", "SOUND/VOICES/v_ready.wav"},
        {"VOICE_BUILD_CAPTURE", "SOUND/VOICES/v_enemy.wav"}, {"VOICE_EBUILD_CAPTURE", "SOUND/VOICES/v_ready.wav"},
        {"VOICE_NBUILD_CAPTURE", "SOUND/VOICES/v_welcome.wav"}, {"VOICE_UNIT_READY", "SOUND/VOICES/v_ready.wav"},
        {"VOICE_OBJ_COMPLETE", "SOUND/VOICES/v_ready.wav"}, {"VOICE_MISSION_COMPLETE", "SOUND/VOICES/v_complete.wav"},
        {"VOICE_MISSION_FAIL", "SOUND/VOICES/v_failed.wav"}};
    for (const char* warning : {"VOICE_LIFE_LOW", "VOICE_BATT_LOW", "VOICE_REPAIR_SYS_ON", "VOICE_REPAIR_SYS_OFF",
                                "VOICE_WEAP_AMMO_OUT", "VOICE_WEAP_ENERGY_OUT"})
        voices.emplace_back(warning, "SOUND/VOICES/v_warning.wav");
    for (const char* word : {"VOICE_ACKNOWLEDGE", "VOICE_AFFIRMATIVE", "VOICE_YES_SIR", "VOICE_OK", "VOICE_EXECUTE"})
        for (const char* size : {"", "_S", "_B"}) voices.emplace_back(std::string(word) + size, "SOUND/VOICES/v_yes.wav");
    return write_cfg_text({{"sounds",
                            {{"desc", "resource"}, {"type", "2"}, {"library", "sounds.lib"}, {"libtype", "lib"},
                             {"S_SHOT", "SOUND/shot.wav"}, {"S_BOOM", "SOUND/boom.wav"}, {"S_STEP", "SOUND/step.wav"},
                             {"S_CLICK", "SOUND/click.wav"}, {"S_SELECT", "SOUND/select.wav"},
                             {"TARGET_SELECTED", "SOUND/select.wav"}, {"TARGET_READY", "SOUND/select.wav"},
                             {"TARGET_ZOOM", "SOUND/select.wav"}, {"RADAR", "SOUND/click.wav"}}},
                           {"voices", std::move(voices)},
                           {"interface",
                            {{"desc", "resource"}, {"type", "4"}, {"library", "ui/ui.lib"}, {"libtype", "lib"},
                             {"cursor", "cursor"}, {"panel", "panel"}, {"radar", "radar"}}},
                           game_texture_section()});
}

std::string menu_resources_cfg() {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const auto substitute = [](const char* w, const char* h) {
        return Pairs{{"desc", "font-substitute"}, {"dimension_x", w}, {"dimension_y", h},
                     {"MENU_FONT", "menufont"}, {"GAME_FONT", "menufont"}, {"TOOL_FONT", "menufont"}};
    };
    std::vector<CfgFixtureObject> objects = {
        {"subst_640", substitute("640", "480")},
        {"subst_800", substitute("800", "600")},
        {"subst_1024", substitute("1024", "768")},
        {"fonts", {{"desc", "resource"}, {"library", "ui/font.lib"}, {"menufont", "0"}}},
        {"menu_back", {{"desc", "resource"}, {"library", "ui/ui_back.lib"}, {"Main", "Main"}, {"Opts", "Opts"}}},
        {"menu_sounds", {{"desc", "resource"}, {"library", "sounds.lib"}, {"S_CLICK", "SOUND/click.wav"}}}};
    for (auto& section : menu_texture_sections()) objects.push_back(std::move(section));
    return write_cfg_text(objects);
}

// A 32 x 32 texture of one colour (R, G, B, A).
std::vector<std::uint8_t> flat_texture(std::array<std::uint8_t, 4> rgba) { return gradient_texture(32, 32, rgba, rgba); }

// A 256 x 256 page of one colour (R, G, B, A) with rectangles (x0, y0, x1, y1) of others.
struct PagePatch {
    std::array<std::uint32_t, 4> box;
    std::array<std::uint8_t, 4> rgba;
};
std::vector<std::uint8_t> patched_page(std::array<std::uint8_t, 4> ground, const std::vector<PagePatch>& patches) {
    constexpr std::uint32_t kSide = 256;
    TexmFixture t{.width = kSide, .height = kSide, .format = 8888};
    std::vector<std::uint8_t> level;
    level.reserve(std::size_t{kSide} * kSide * 4);
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            std::array<std::uint8_t, 4> c = ground;
            for (const PagePatch& p : patches)
                if (x >= p.box[0] && x < p.box[2] && y >= p.box[1] && y < p.box[3]) c = p.rgba;
            for (const int k : {2, 1, 0, 3}) level.push_back(c[static_cast<std::size_t>(k)]);  // blue first
        }
    t.levels = {std::move(level)};
    return write_texm(t);
}

constexpr std::array<std::uint8_t, 4> kWhitePage{255, 255, 255, 255};

std::vector<VtarMember> hud_pages() {
    const PagePatch bars{{151, 82, 191, 176}, kWhitePage};
    return {{"targeter", vtar_code("TEXM"), patched_page(kTargeterPlate, {bars, {{200, 0, 256, 64}, kWhitePage}})},
            {"page6", vtar_code("TEXM"),
             patched_page(kRadarScope, {{{121, 0, 153, 106}, kWhitePage}, {{192, 154, 202, 166}, kWhitePage},
                                        {{202, 154, 256, 175}, {90, 90, 90, 255}}})},
            {"page7", vtar_code("TEXM"), patched_page({40, 120, 40, 255}, {})},
            {"page9", vtar_code("TEXM"), patched_page(kWhitePage, {})},
            {"ui_menu", vtar_code("TEXM"), patched_page({230, 230, 230, 255}, {})},
            {"ui_menu3", vtar_code("TEXM"), patched_page({230, 230, 230, 255}, {})},
            {"icons", vtar_code("TEXM"), patched_page(kWhitePage, {})},
            {"lamps", vtar_code("TEXM"),
             patched_page(kLampBlack, {{{0, 0, 16, 16}, {230, 0, 0, 255}}, {{16, 0, 32, 16}, {230, 150, 0, 255}},
                                       {{32, 0, 48, 16}, {230, 230, 0, 255}}, {{48, 0, 64, 16}, kLampGreen}})}};
}

std::vector<std::uint8_t> interface_library() {
    std::vector<VtarMember> members{{"cursor", vtar_code("TEXM"), gradient_texture(16, 16, {255, 255, 255, 255}, {120, 255, 120, 255})},
                       {"panel", vtar_code("TEXM"), gradient_texture(32, 32, {40, 60, 40, 220}, {10, 20, 10, 220}, true)},
                       {"radar", vtar_code("TEXM"), checker_texture(16, 0x07E0, 0x0320)},
                       {"elements", vtar_code("TEXM"), gradient_texture(32, 32, {100, 255, 100, 255}, {30, 90, 30, 255}, true)},
                       // The cockpit's frames and bars in one flat amber, its buttons and icons in one flat cyan,
                       // so that a picture shows where each lies.
                       {"ccres", vtar_code("TEXM"), flat_texture(kCockpitAmber)},
                       {"buttons", vtar_code("TEXM"), flat_texture(kCockpitCyan)}};
    for (auto& page : hud_pages()) members.push_back(std::move(page));
    return write_vtar(members);
}


// The cockpit skin: every element the shared drawers name, over the two flat pages.
std::string cockpit_skin_cfg() {
    std::vector<CfgFixtureObject> objects;
    const auto element = [&objects](const char* name, const char* texture) {
        objects.push_back({name, {{"texture", std::string("\"") + texture + "\""}, {"offset_x", "4"}, {"offset_y", "4"},
                                  {"width", "16"}, {"height", "16"}}});
    };
    for (const char* name : {"ccres_frame_corner_1", "ccres_frame_corner_2", "ccres_frame_corner_3", "ccres_frame_corner_4",
                             "ccres_frame_edge_h", "ccres_frame_edge_v", "ccres_lamp_text_ending_normal",
                             "ccres_lamp_text_ending_pressed", "ccres_body_text", "ccres_exit_button_normal",
                             "ccres_exit_button_pressed", "ccres_ending_stub", "ccres_body_stub", "ccres_ending_text"})
        element(name, "ccres");
    for (const char* name : {"ccres_long_button_off", "ccres_long_button_normal", "ccres_long_button_pressed", "exit_icon",
                             "scroll_up_icon", "scroll_down_icon"})
        element(name, "buttons");
    // The HUD panels' art.
    const auto placed_element = [&objects](const char* name, const char* texture, int x, int y, int w, int h) {
        objects.push_back({name, {{"texture", std::string("\"") + texture + "\""}, {"offset_x", std::to_string(x)},
                                  {"offset_y", std::to_string(y)}, {"width", std::to_string(w)}, {"height", std::to_string(h)}}});
    };
    for (const char* name : {"ccres_ending_text", "ccres_separator_left_text", "ccres_ray_emitter_off",
                             "ccres_ray_emitter_normal", "ccres_ray_body", "ccres_ray_ending"})
        element(name, "ccres");
    element("ccres_ray_emitter_pressed", "buttons");
    // The research page's row buttons and batch button.
    for (const char* name : {"ccres_short_button_normal", "ccres_short_button_off", "long_button_frame_on",
                             "long_button_frame_off"})
        element(name, "ccres");
    for (const char* name : {"resbutton_start", "resbutton_stop", "batch_research_icon"}) element(name, "buttons");
    element("map_compass_icon", "buttons");
    // The commander's page bar: frames amber, icons cyan, so an icon's tint shows its row's state.
    for (const char* name : {"objpanel_head", "objpanel_separator", "objpanel_button1", "objpanel_button2",
                             "objpanel_button3", "objpanel_lock2"})
        element(name, "ccres");
    for (const char* name : {"objpanel_icon_hero", "objpanel_icon_warbots", "objpanel_icon_builder", "objpanel_icon_cargo",
                             "objpanel_icon_restree", "objpanel_icon_factory", "objpanel_icon_tower",
                             "objpanel_icon_bunker", "objpanel_icon_build", "objpanel_icon_chat", "objpanel_icon_map",
                             "objpanel_icon_system", "objpanel_lock_icon", "short_button_frame_off"})
        element(name, "buttons");
    // The commander's unit buttons' icons, cyan too: a grey one stands darker in its frame.
    for (const char* name : {"buildscreen_hq_icon", "botscreen_autogunner_icon", "botscreen_autodriver_icon",
                             "buildscreen_direct_icon", "self_destruction_icon"})
        element(name, "buttons");
    placed_element("targeter_back", "targeter", 0, 0, 150, 174);
    for (const char* name : {"targeter_life", "targeter_energy", "targeter_range"}) placed_element(name, "targeter", 200, 0, 16, 16);
    for (const char* name : {"frwd_shld", "back_shld", "left_shld", "top_shld", "bott_shld"})
        placed_element(name, "targeter", 210, 20, 16, 16);
    int x = 0;
    for (const char* name : {"ccres_red_lamp", "ccres_yellow1_lamp", "ccres_yellow2_lamp", "ccres_green_lamp", "ccres_black_lamp"}) {
        placed_element(name, "lamps", x + 2, 2, 12, 12);
        x += 16;
    }
    return write_cfg_text(objects);
}

std::string hq_skin_cfg() {
    return write_cfg_text({{"hq_page_mark", {{"texture", "\"buttons\""}, {"offset_x", "0"}, {"offset_y", "0"},
                                             {"width", "8"}, {"height", "8"}}}});
}

std::vector<std::uint8_t> menu_art_library() {
    std::vector<VtarMember> members;
    for (const char* screen : {"Main", "Opts", "Pl00"})
        for (const char* piece : {"lu", "ru", "ld", "rd"}) {
            const std::uint8_t shade = static_cast<std::uint8_t>(std::string_view(piece)[1] == 'u' ? 90 : 40);
            members.push_back({std::string(screen) + "_" + piece, vtar_code("TEXM"),
                               gradient_texture(16, 16, {shade, static_cast<std::uint8_t>(shade + 40), shade, 255},
                                                {10, 30, 10, 255})});
        }
    return write_vtar(members);
}

std::vector<std::uint8_t> menu_font_library() {
    return write_vtar({{"MENUFONT.TFT", vtar_code("TFNT"), font_bytes()},
                       {"PAL.PAL", vtar_code("PAL0"), write_ipol_palette(grey_palette())}});
}

// ---- Objects, parts, designs, research

std::vector<std::uint8_t> objects_library(const SyntheticCatalogue& c) {
    std::vector<ObjectFixture> objects;
    for (const auto* list : {&c.parts, &c.scenery, &c.rounds})
        for (const auto& p : *list) objects.push_back({.name = p.name, .type = p.object_type, .refs = part_refs(p)});
    // A family object: parts that name it share its resources.
    objects.push_back({.name = "walker_family", .refs = {{"", "r_t_scout"}}});
    return write_objects_library(objects);
}

std::vector<std::uint8_t> part_library(const SyntheticCatalogue& c, std::string_view library,
                                       std::vector<VtarMember> extra = {}) {
    std::vector<VtarMember> members;
    for (const auto* list : {&c.parts, &c.scenery, &c.rounds})
        for (const auto& p : *list)
            if (p.library == library)
                for (auto& m : part_members(p)) members.push_back(std::move(m));
    for (auto& m : extra) members.push_back(std::move(m));
    return write_vtar(members);
}

// The footprint rings of a building of w x d: the top ring and the foot ring, traced corners.
std::vector<std::uint8_t> base_outline(float w, float d) {
    const float x = w / 2, y = d / 2;
    BasFixtureRing top{.points = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}},
                       .corners = {{-x, -y}, {x, -y}, {x, y}, {-x, y}}};
    BasFixtureRing foot{.points = {{-x - 1, -y - 1, -1}, {x + 1, -y - 1, -1}, {x + 1, y + 1, -1}, {-x - 1, y + 1, -1}},
                        .corners = {{-x - 1, -y - 1}, {x + 1, -y - 1}, {x + 1, y + 1}, {-x - 1, y + 1}}};
    return write_basement({top, foot});
}

std::vector<VtarMember> base_outlines() {
    return {{"bld_hq.bas", vtar_code("BAS0"), base_outline(24, 20)},
            {"bldb_factory.bas", vtar_code("BAS0"), base_outline(30, 24)},
            {"bld_mine.bas", vtar_code("BAS0"), base_outline(16, 16)},
            {"bld_lab.bas", vtar_code("BAS0"), base_outline(18, 14)},
            {"bld_oremine.bas", vtar_code("BAS0"), base_outline(16, 16)},
            {"bld_storage.bas", vtar_code("BAS0"), base_outline(20, 16)}};
}

VarFixtureParam f32_param(std::string name, float v) {
    return {.name = std::move(name), .value_type = 3, .value_bits = {std::bit_cast<std::uint32_t>(v), 0, 0, 0}};
}

std::vector<std::uint8_t> behaviour_profiles() {
    const auto var = [](std::string name, std::vector<VarFixtureParam> params) {
        return VtarMember{std::move(name), vtar_code("VAR0"), write_var_file(params)};
    };
    return write_vtar({var("chas_walk.var", {f32_param("ChassisType", 1), f32_param("MaxSlope", 0.6f)}),
                       var("prof_bld.var", {f32_param("Transfer_Ore_OnBoard", 5), f32_param("Transfer_Power", 10)}),
                       var("prof_plant.var", {f32_param("Transfer_Ore_OnBoard", 8), f32_param("Build_Speed", 1),
                                              f32_param("Use_Power", 2)}),
                       var("prof_institute.var", {f32_param("Use_Power", 10), f32_param("Use_Ore", 100)}),
                       var("prof_mine.var", {f32_param("Transfer_Ore_OnBoard", 12), f32_param("Mine_Rate", 2),
                                             f32_param("Transfer_Ore_OffBoard", 20)}),
                       var("prof_storage.var", {f32_param("Transfer_Ore_OnBoard", 20)})});
}

std::vector<std::uint8_t> research(bool player) {
    // Items by index: chassis, turrets, guns, buildings; a part belongs to the item naming it. Each
    // clan starts with the scout's parts researched and available (7), so that the player's
    // factory designer offers a chassis and its armour, its turrets with a drive and a camera, a
    // gun, a sensor and a gun's fitting, and the raiders' factories may build the scout.
    const std::uint8_t known = 7;
    // The strider and the cannon are open to the player's research (available and enabled).
    const std::uint8_t open = 5;
    std::vector<ResearchFixtureItem> items = {
        {.name = "Scout chassis", .code = "CH_SCOUT", .description = "A light walker.", .template_name = "chassis",
         .category = known, .values = {10, 20, 5, 50}, .unlocks = {1}, .parts = {"r_t_scout", "i_arm_plate"},
         .tail = {1, 9, 1, 0, 0, 0}},
        {.name = "Strider chassis", .code = "CH_STRIDER", .description = "A medium walker.", .template_name = "chassis",
         .category = player ? open : std::uint8_t{0}, .values = {30, 40, 10, 120}, .requirements = {0},
         .unlocks = {2}, .parts = {"r_b_strider"}, .tail = {2, 9, 2, 0, 0, 0}},
        {.name = "Goliath chassis", .code = "CH_GOLIATH", .description = "A heavy walker.", .template_name = "chassis",
         .values = {60, 80, 20, 300}, .requirements = {1}, .parts = {"r_b_goliath"}, .tail = {3, 9, 3, 0, 0, 0}},
        // A design on these turrets is a plain robot (type 0x01008000).
        {.name = "Turrets", .code = "TURRETS", .description = "Turrets of three sizes.", .template_name = "turret",
         .category = known, .values = {5, 10, 2, 30},
         .parts = {"e_tur_light", "e_tur_medium", "e_tur_heavy", "e_tur_hq", "drive_quick", "camera_wide"},
         .tail = {0, 9, 33, 0, 0, 0}},
        {.name = "Laser", .code = "GUN_LASER", .description = "A fast light gun.", .template_name = "gun",
         .category = known, .values = {8, 16, 4, 40}, .unlocks = {5}, .parts = {"e_gun_1l_laser"}},
        {.name = "Cannon", .code = "GUN_CANNON", .description = "A slow heavy gun.", .template_name = "gun",
         .category = player ? open : std::uint8_t{0}, .values = {20, 30, 6, 90}, .requirements = {4},
         .parts = {"e_gun_1c_cannon"}},
        {.name = "Radar", .code = "INT_RADAR", .description = "Finds the enemy.", .template_name = "internal",
         .category = known, .values = {4, 8, 1, 20}, .parts = {"i_rad_radar"}},
        {.name = "Headquarters", .code = "BLD_HQ", .description = "Commands the base.", .template_name = "building",
         .category = 1, .values = {0, 0, 0, 500}, .parts = {"bld_hq"}, .tail = {0, 8, 1, 0, 0, 0}},
        {.name = "Factory", .code = "BLD_FACTORY", .description = "Builds robots.", .template_name = "building",
         .category = 1, .values = {0, 0, 0, 400}, .parts = {"bldb_factory"}, .tail = {0, 8, 2, 0, 0, 0}},
        // The player has the mine's kind researched and available (6), so its builder may put one up.
        {.name = "Mine", .code = "BLD_MINE", .description = "Digs and stores ore.", .template_name = "building",
         .category = player ? std::uint8_t{7} : std::uint8_t{1}, .values = {0, 0, 0, 200}, .parts = {"bld_mine", "bld_oremine", "bld_storage"},
         .tail = {0, 8, 3, 0, 0, 0}},
        {.name = "Research centre", .code = "BLD_LAB", .description = "Researches.", .template_name = "building",
         .category = 1, .values = {0, 0, 0, 300}, .parts = {"bld_lab"}, .tail = {0, 8, 4, 0, 0, 0}},
        {.name = "Tower", .code = "FORT_TOWER", .description = "A gun on a pillar.", .template_name = "fortification",
         .category = 1, .values = {10, 10, 3, 150}, .requirements = {4}, .parts = {"fort_tower"}},
        {.name = "Pilot's suit", .code = "HERO", .description = "The hero's own walker.", .template_name = "hero",
         .category = 1, .parts = {"hero_legs", "hero_torso", "hero_gun"}},
        {.name = "Cooling", .code = "INT_COOLING", .description = "Keeps a gun firing.", .template_name = "internal",
         .category = known, .values = {2, 4, 1, 10}, .parts = {"i_cool_fan"}},
    };
    for (std::size_t i = 0; i < items.size(); ++i) items[i].part_index = static_cast<std::uint16_t>(i);
    return write_research(items);
}

// ---- Maps

constexpr std::uint32_t kCells = 16;
constexpr float kCell = kSyntheticMapSize / kCells;

float hill(float x, float y, float cx, float cy, float sigma) {
    const float dx = x - cx, dy = y - cy;
    return std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
}

// Two hills and the basin of the water patch.
float vertex_height(float x, float y) {
    return 36 * hill(x, y, 400, 380, 60) + 22 * hill(x, y, 120, 110, 45) - 10 * hill(x, y, 110, 400, 50);
}

constexpr float kWaterLow[2] = {48, 336}, kWaterHigh[2] = {176, 464};

// Maps wider than the install's own repeat its land every map size: the hills and basin by the
// point's place within its repeat, one water patch in every whole repeat.
float repeated_height(float x, float y, bool repeated) {
    if (!repeated) return vertex_height(x, y);
    const auto within = [](float v) { return v - kSyntheticMapSize * std::floor(v / kSyntheticMapSize); };
    return vertex_height(within(x), within(y));
}

struct Water {
    float x0, y0, x1, y1;
};

std::vector<Water> water_patches(std::uint32_t cells) {
    std::vector<Water> patches;
    const std::uint32_t whole = cells / kCells;
    for (std::uint32_t tx = 0; tx < whole; ++tx)
        for (std::uint32_t ty = 0; ty < whole; ++ty) {
            const float ox = static_cast<float>(tx) * kSyntheticMapSize, oy = static_cast<float>(ty) * kSyntheticMapSize;
            patches.push_back({ox + kWaterLow[0], oy + kWaterLow[1], ox + kWaterHigh[0], oy + kWaterHigh[1]});
        }
    return patches;
}

LandFixture synthetic_land(std::uint32_t cells) {
    const bool repeated = cells != kCells;
    LandFixture land = flat_land(cells, cells, kCell);
    for (auto& p : land.positions) p[2] = repeated_height(p[0], p[1], repeated);
    for (std::size_t i = 0; i < land.positions.size(); ++i) {
        const auto& p = land.positions[i];
        const float e = 1.0f;
        const float gx = (repeated_height(p[0] + e, p[1], repeated) - repeated_height(p[0] - e, p[1], repeated)) / (2 * e);
        const float gy = (repeated_height(p[0], p[1] + e, repeated) - repeated_height(p[0], p[1] - e, repeated)) / (2 * e);
        const float n = std::sqrt(gx * gx + gy * gy + 1);
        land.normals[i] = {static_cast<std::int8_t>(std::lround(-gx / n * 127)), static_cast<std::int8_t>(std::lround(-gy / n * 127)),
                           static_cast<std::int8_t>(std::lround(1 / n * 127))};
    }
    for (auto& t : land.triangles) {
        float z = 0;
        for (auto c : t.corners) z = std::max(z, land.positions[c][2]);
        t.layers = {static_cast<std::uint8_t>(z > 12 ? 1 : 0), 2};
    }
    // Each water surface: one quad over its basin.
    for (const Water& w : water_patches(cells)) {
        const auto base = static_cast<std::uint16_t>(land.positions.size());
        for (auto [x, y] : {std::pair{w.x0, w.y0}, {w.x1, w.y0}, {w.x1, w.y1}, {w.x0, w.y1}}) {
            land.positions.push_back({x, y, kSyntheticWaterLevel});
            land.normals.push_back({0, 0, 127});
            land.uv1.push_back({static_cast<std::uint16_t>(x * 32), static_cast<std::uint16_t>(y * 32)});
            land.uv2.push_back({static_cast<std::uint16_t>(x * 8), static_cast<std::uint16_t>(y * 8)});
            land.blend.push_back(1.0f);
        }
        const auto water = static_cast<std::uint16_t>(land.triangles.size());
        land.triangles.push_back({.flags = 0x20000, .layers = {3, 255}, .corners = {base, static_cast<std::uint16_t>(base + 1),
                                                                                  static_cast<std::uint16_t>(base + 2)},
                                  .links = {0xFFFF, 0xFFFF, static_cast<std::uint16_t>(water + 1)}});
        land.triangles.push_back({.flags = 0x20000, .layers = {3, 255}, .corners = {base, static_cast<std::uint16_t>(base + 2),
                                                                                  static_cast<std::uint16_t>(base + 3)},
                                  .links = {water, 0xFFFF, 0xFFFF}});
    }
    return land;
}

// Square areals of about four cells a side with links across their shared edges (four by four on
// the install's map); the ones under a water patch cannot be walked on. Hallways of the buildings
// lie inside their areals.
std::vector<std::uint8_t> areal_map(std::uint32_t cells) {
    const int n = static_cast<int>(std::max<std::uint32_t>((cells + 2) / 4, 1));
    const float size = kCell * static_cast<float>(cells) / static_cast<float>(n);
    const std::vector<Water> water = water_patches(cells);
    ArealMapFixture map{.columns = static_cast<std::uint32_t>(n), .rows = static_cast<std::uint32_t>(n)};
    const auto index = [&](int c, int r) { return c * n + r; };
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) {
            const float x0 = c * size, y0 = r * size, x1 = x0 + size, y1 = y0 + size;
            const std::array<float, 2> centre{(x0 + x1) / 2, (y0 + y1) / 2};
            const bool wet = std::any_of(water.begin(), water.end(), [&](const Water& w) {
                return w.x0 <= centre[0] && centre[0] <= w.x1 && w.y0 <= centre[1] && centre[1] <= w.y1;
            });
            ArealFixture a{.vertices = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}},
                           .links = {r > 0 ? std::pair{index(c, r - 1), 2} : std::pair{-1, -1},
                                     c + 1 < n ? std::pair{index(c + 1, r), 3} : std::pair{-1, -1},
                                     r + 1 < n ? std::pair{index(c, r + 1), 0} : std::pair{-1, -1},
                                     c > 0 ? std::pair{index(c - 1, r), 1} : std::pair{-1, -1}},
                           .centre = centre,
                           .walkable = wet ? 0u : 1u};
            map.areals.push_back(a);
        }
    map.cells.resize(static_cast<std::size_t>(n * n));
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) map.cells[static_cast<std::size_t>(c * n + r)] = {static_cast<std::uint16_t>(index(c, r))};
    return write_land_map(map);
}

// A keyframe's colour entries as the sky stores them (blue, green, red, fourth), the fog range in
// entries 5 and 6 as fractions of 700 m: rings from the horizon up, cloud tint, sun, fog, ambient.
struct SkyPalette {
    std::array<std::uint8_t, 3> horizon, middle, high, zenith, sun, ambient;
    float fog_start, fog_end;
};

std::vector<std::array<std::uint8_t, 4>> sky_slots(const SkyPalette& p) {
    const auto colour = [](std::array<std::uint8_t, 3> rgb, std::uint8_t fourth = 255) {
        return std::array<std::uint8_t, 4>{rgb[2], rgb[1], rgb[0], fourth};
    };
    const auto fraction = [](float f) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                           static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    };
    std::vector<std::array<std::uint8_t, 4>> slots(22);
    slots[0] = colour(p.horizon);
    for (std::size_t j : {1, 2, 3, 4}) slots[j] = colour(p.horizon);
    slots[5] = fraction(p.fog_start);
    slots[6] = fraction(p.fog_end);
    for (std::size_t j : {7, 8, 9, 10}) slots[j] = colour(p.middle);
    for (std::size_t j : {11, 12, 13, 14}) slots[j] = colour(p.high);
    slots[15] = colour(p.zenith);
    slots[16] = colour(p.zenith);
    slots[17] = {255, 255, 255, 255};
    slots[18] = {235, 235, 235, 200};
    slots[19] = colour(p.sun);
    slots[20] = colour(p.horizon);
    slots[21] = colour(p.ambient);
    return slots;
}

SkyFixture synthetic_sky() {
    const SkyPalette day{{190, 205, 220}, {130, 165, 210}, {80, 120, 195}, {55, 90, 180}, {255, 244, 220}, {95, 95, 105},
                         0.35f, 1.0f};
    const SkyPalette grey{{120, 125, 130}, {95, 100, 110}, {80, 85, 95}, {70, 75, 85}, {160, 160, 165}, {70, 70, 75},
                          0.15f, 0.6f};
    const SkyPalette dark{{25, 30, 45}, {15, 20, 35}, {10, 12, 28}, {5, 8, 20}, {60, 70, 100}, {20, 22, 30}, 0.1f, 0.5f};
    SkyFixtureKeyframe dawn{.kind = 1, .hours = 6, .event = 0};  // named "sun": the sun rises
    dawn.slots = sky_slots(day);
    dawn.strings = {"sun", "sky_day", "clouds", "sun", "moon", ""};
    dawn.values = {0.2f, 0.1f, 0.6f, 0};
    SkyFixtureKeyframe noon{.kind = 2, .hours = 12, .event = 2};  // no event
    noon.slots = sky_slots(day);
    noon.strings = {"noon", "sky_day", "clouds", "sun", "moon", ""};
    noon.values = {0.3f, 0.2f, 1.0f, 0};
    SkyFixtureKeyframe storm{.kind = 3, .hours = 18, .event = 1};  // the sun sets
    storm.slots = sky_slots(grey);
    storm.strings = {"storm", "sky_day", "clouds", "sun", "moon", ""};
    storm.values = {0.1f, 0.4f, 0.4f, 0.8f};
    storm.effects = {"fx_rain"};
    SkyFixtureKeyframe night{.kind = 2, .hours = 22};
    night.slots = sky_slots(dark);
    night.strings = {"night", "sky_night", "clouds", "sun", "moon", ""};
    night.values = {0.05f, 0.0f, 0.1f, 0};
    SkyFixture sky;
    sky.sections = {{.hours = 6, .keyframes = {dawn, noon}}, {.hours = 18, .keyframes = {storm, night}}};
    sky.sections[0].words[0] = std::bit_cast<std::uint32_t>(600.0f);
    sky.sections[1].words[0] = std::bit_cast<std::uint32_t>(600.0f);
    sky.trailer = {0, 0, 0, 8, 0, 0, 0, 0};
    sky.trailer_values = {1.0f, 0.5f};
    return sky;
}

// The skirmish's sky: a day of eight minutes in two sections, each keyframe's clock a 24-hour
// one squeezed into its section. By day rain sets in after a minute and a storm with lightning
// after two, both gone by the fourth; the night brings snow. The mission starts half a minute
// into the day.
SkyFixture skirmish_sky() {
    const SkyPalette day{{190, 205, 220}, {130, 165, 210}, {80, 120, 195}, {55, 90, 180}, {255, 244, 220}, {95, 95, 105},
                         0.35f, 1.0f};
    const SkyPalette grey{{120, 125, 130}, {95, 100, 110}, {80, 85, 95}, {70, 75, 85}, {160, 160, 165}, {70, 70, 75},
                          0.15f, 0.6f};
    const SkyPalette dark{{25, 30, 45}, {15, 20, 35}, {10, 12, 28}, {5, 8, 20}, {60, 70, 100}, {20, 22, 30}, 0.1f, 0.5f};
    const auto keyframe = [](std::uint32_t kind, std::uint32_t hours, std::uint32_t event, const SkyPalette& palette,
                             const char* name, bool night, float light, float precipitation) {
        SkyFixtureKeyframe k{.kind = kind, .hours = hours, .event = event};
        k.slots = sky_slots(palette);
        k.strings = {name, night ? "sky_night" : "sky_day", "clouds", "sun", "moon", ""};
        k.values = {0.2f, 0.1f, light, precipitation};
        return k;
    };
    SkyFixtureKeyframe storm = keyframe(3, 12, 8, grey, "storm", false, 0.4f, 1.0f);  // the storm begins
    storm.effects = {"fx_lightning"};
    SkyFixture sky;
    sky.sections = {{.hours = 0, .minutes = 4,
                     .keyframes = {keyframe(1, 0, 0, day, "sun", false, 1.0f, 0),           // the sun rises
                                   keyframe(2, 6, 3, grey, "rain", false, 0.6f, 1.0f),      // rain sets in
                                   storm,
                                   keyframe(2, 18, 9, grey, "calm", false, 0.6f, 1.0f),     // the storm ends
                                   keyframe(2, 21, 4, day, "clear", false, 0.8f, 0)}},      // the rain stops
                    {.hours = 0, .minutes = 4,
                     .keyframes = {keyframe(1, 0, 1, dark, "dusk", true, 0.1f, 0),          // the sun sets
                                   keyframe(2, 6, 5, dark, "snow", true, 0.1f, 1.0f),       // snow falls
                                   keyframe(2, 18, 6, dark, "night", true, 0.1f, 0)}}};     // the snow stops
    for (auto& section : sky.sections) section.words[0] = std::bit_cast<std::uint32_t>(600.0f);
    sky.trailer = {0, 0, 0, 3, 0, 0, 0, 0};
    sky.trailer_values = {1.0f, 0.5f};
    return sky;
}

// ---- Missions

// The hero's training mission keeps the raiders' tower far off, past every sight, with
// neutral warbots near the headquarters; the base mission has the raiders' base close by; the
// skirmish is the base mission under a sky of changing weather.
enum class Layout { Training, Base, Skirmish };

struct MissionPlan {
    std::string folder;  // game-relative, '/' separated
    std::string title;
    Layout layout;
};

std::string backslashed(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

TmaParam int_param(std::string name, std::uint32_t value) { return {.kind = 1, .bits = {value, 0, 0}, .name = std::move(name)}; }
TmaParam float_param(std::string name, float value) {
    return {.kind = 0, .bits = {std::bit_cast<std::uint32_t>(value), 0, 0}, .name = std::move(name)};
}

TmaObject placed(std::uint32_t kind, std::string type, std::uint32_t id, float x, float y, float yaw, std::uint32_t clan,
                 std::vector<TmaParam> extra = {}) {
    TmaObject o{.kind = kind, .type_name = std::move(type), .logical_id = id,
                .position = {x, y, synthetic_ground_height(x, y)}, .yaw = yaw};
    o.params.push_back(int_param("ClanID", clan));
    for (auto& p : extra) o.params.push_back(std::move(p));
    return o;
}

TmaMission mission_data(const MissionPlan& plan) {
    const std::string folder = backslashed(plan.folder);
    TmaMission m{.head_word = 1};
    m.point_lists = {{1, {{240, 200, 0}, {300, 240, 0}, {340, 200, 0}}}};
    m.clans = {{.name = "Player", .kind = 1, .ai_script = folder + "\\player",
                .zones = {{1, {200, 250, 0}, 40, 120}}, .behaviour = "DATA\\RESEARCH\\player.rlb", .minds = 12,
                .relations = {{"Raiders", 0}}},
               {.name = "Raiders", .base_x = 360, .base_y = 180, .kind = 2, .ai_script = folder + "\\raiders",
                .zones = {{1, {360, 180, 0}, 30, 100}}, .behaviour = "DATA\\RESEARCH\\raiders.rlb", .minds = 2,
                .relations = {{"Player", 0}}}};
    // In the base mission the raiders' robots are of the kind their planner gathers for a raid.
    const std::vector<TmaParam> raider =
        plan.layout == Layout::Base ? std::vector<TmaParam>{int_param("Type", 0x1008000)} : std::vector<TmaParam>{};
    m.objects = {
        placed(1, "UNITS\\HERO\\hero.dat", 1, 240, 200, 0, 0),
        // In training the scout may capture buildings (its type word's capture bit).
        placed(1, "UNITS\\UNITS\\AI\\scout.dat", 2, 262, 214, 0.3f, 0,
               plan.layout == Layout::Training ? std::vector<TmaParam>{int_param("Type", 0x1008000)} : std::vector<TmaParam>{}),
        placed(1, "UNITS\\UNITS\\AI\\strider.dat", 3, 220, 232, -0.4f, 0),
        // The raiders' goliath meets the hero's side at once in training; elsewhere it guards the
        // raiders' base, past the player's sight, as a robot their planner may send.
        plan.layout == Layout::Training ? placed(1, "UNITS\\UNITS\\AI\\goliath.dat", 4, 330, 200, 3.1f, 1)
                                        : placed(1, "UNITS\\UNITS\\AI\\goliath.dat", 4, 480, 110, 3.1f, 1, raider),
        placed(0, "UNITS\\BUILDINGS\\hq.dat", 10, 150, 250, 0, 0, {int_param("Type", 0x80000200)}),
        placed(0, "UNITS\\BUILDINGS\\factory.dat", 11, 200, 310, 1.5708f, 0, {int_param("Type", 0x80000010)}),
        // Walkers are pushed back from the map's outer 80 m, so the base's mine, which its carrier
        // enters, stands clear of that band (and the free lode beyond its reach). In training it
        // digs no lode but stands full, so the factory and the research centre have ore to use.
        placed(0, "UNITS\\BUILDINGS\\mine.dat", 12, plan.layout == Layout::Base ? 90.0f : 60.0f,
               plan.layout == Layout::Base ? 175.0f : 200.0f, 0, 0,
               plan.layout == Layout::Training
                   ? std::vector<TmaParam>{int_param("Type", 0x80000004), float_param("MaximumOre", 5000),
                                           float_param("CurrentOre", 500)}
                   : std::vector<TmaParam>{int_param("Type", 0x80000004), float_param("MaximumOre", 5000)}),
        placed(0, "UNITS\\BUILDINGS\\lab.dat", 13, 250, 120, 0, 0, {int_param("Type", 0x80000400)}),
        placed(2, "tree_pine", 20, 400, 380, 0, 0),
        placed(2, "tree_pine", 21, 380, 420, 0.5f, 0),
        placed(2, "tree_pine", 22, 120, 110, 1.0f, 0),
        placed(2, "crate", 23, 230, 190, 0.2f, 0),
    };
    TmaObject rock = placed(3, "rock_big", 24, 440, 330, 0.7f, 0);
    rock.scale = {1.5f, 1.5f, 1.5f};
    m.objects.push_back(rock);
    if (plan.layout == Layout::Training) {
        m.objects.push_back(placed(1, "UNITS\\UNITS\\AI\\scout.dat", 5, 440, 60, 2.0f, 1));
        m.objects.push_back(placed(0, "UNITS\\FORTIF\\tower.dat", 6, 470, 40, 0, 1, {int_param("Type", 0x80100000)}));
        m.clans.push_back({.name = "Drifters", .kind = 3, .ai_script = folder + "\\drifters",
                           .behaviour = "DATA\\RESEARCH\\raiders.rlb", .relations = {{"Player", 1}, {"Raiders", 1}}});
        for (auto& clan : m.clans)
            if (clan.kind != 3) clan.relations.push_back({"Drifters", 1});
        m.objects.push_back(placed(1, "UNITS\\UNITS\\AI\\scout.dat", 30, 110, 290, 1.0f, 2));
        m.objects.push_back(placed(1, "UNITS\\UNITS\\AI\\scout.dat", 31, 125, 305, 1.2f, 2));
        m.objects.push_back(placed(1, "UNITS\\UNITS\\AI\\command.dat", 41, 235, 262, 0.5f, 0));
        m.objects.push_back(placed(0, "UNITS\\BUILDINGS\\oremine.dat", 40, 300, 330, 0, 2,
                                   {int_param("Type", 0x80000004), float_param("MaximumOre", 3000)}));
    } else {
        m.objects.push_back(placed(1, "UNITS\\UNITS\\AI\\scout.dat", 5, 440, 60, 2.0f, 1, raider));
        // In the base mission the tower stands back in the raiders' corner, behind their guard.
        const bool base = plan.layout == Layout::Base;
        m.objects.push_back(placed(0, "UNITS\\FORTIF\\tower.dat", 6, base ? 500.0f : 460.0f, base ? 60.0f : 80.0f, 0, 1,
                                   {int_param("Type", 0x80100000)}));
    }
    m.map_path = folder + "\\Land.msh";
    m.second_text = plan.title;
    m.point_records = {{{240, 200, 0}, {1, 0, 0, 0}}};
    // The base's economy: a lode by the mine, which digs it, a storage and the carrier the player's
    // script sets to carrying ore between them, a builder and a second lode lying free, beyond the
    // mine's reach, for a mine the builder may put up.
    if (plan.layout == Layout::Base) {
        m.objects.push_back(placed(1, "UNITS\\UNITS\\builder.dat", 7, 180, 205, 0, 0, {int_param("Type", 0x1004000)}));
        m.objects.push_back(placed(0, "UNITS\\BUILDINGS\\storage.dat", 44, 125, 210, 0, 0,
                                   {int_param("Type", 0x80000008), float_param("MaximumOre", 4000)}));
        m.objects.push_back(placed(1, "UNITS\\UNITS\\builder.dat", 43, 115, 190, 0, 0, {int_param("Type", 0x1002000)}));
        // The raiders' own economy: their mine in the far corner by a lode of its own, out of reach
        // of the free lode, and a builder there that their planner sends to put up a storage and a
        // tower nearby.
        m.objects.push_back(placed(1, "UNITS\\UNITS\\builder.dat", 45, 459, 42, 3.1f, 1, {int_param("Type", 0x1004000)}));
        m.objects.push_back(placed(0, "UNITS\\BUILDINGS\\mine.dat", 46, 495, 20, 0, 1,
                                   {int_param("Type", 0x80000004), float_param("MaximumOre", 5000)}));
        // The raiders' factory, which their planner has build robots for a raid.
        m.objects.push_back(placed(0, "UNITS\\BUILDINGS\\factory.dat", 47, 420, 190, 3.1416f, 1, {int_param("Type", 0x80000010)}));
        // The HQ robot, where First light has it, which the hero may take (--hq) for the factory and
        // research pages.
        m.objects.push_back(placed(1, "UNITS\\UNITS\\AI\\command.dat", 41, 235, 262, 0.5f, 0));
        const auto lode = [](float x, float y, float amount) {
            return TmaRecord{{x, y, synthetic_ground_height(x, y)}, {0, std::bit_cast<std::uint32_t>(amount), 0, 0}};
        };
        m.point_records.push_back(lode(75, 165, 4000));
        m.point_records.push_back(lode(kSyntheticFreeLode[0], kSyntheticFreeLode[1], 3000));
        m.point_records.push_back(lode(470, 20, 4000));
    }

    return m;
}

// The variables of every script, in the order of varset.var: nWave, bWon, fTimer, dwFlags, then
// the raiders' goliath (logical id 4), zero, one and whether the goliath still stands; then the
// planner's: the two problems (each variable's name is the problem's, its value the code), their
// weight and life, the clock, the recruited group, a draw, the draw's bound, the held units' full,
// and four and three; then the mission's: the tower and the headquarters with whether each stands,
// the wave's time, whether it is due and sent, the unit sent, the attack order and its object
// target, the ore mine with its clan, the bonus objective's index, the carrier and its order; the
// raiders' builder, the build order, the storage's kind, the place target and the site; then the
// raiders' base planner's: its two problems, their weights, the tower's kind and site, what the
// build limit answered, the kind picked and whether one was, the raid's strength, what was
// gathered and the raiders' group, minus one, two and five, and the clan's tower limit; last the
// Muster problem and its weight, the raiders' factory, the robot-build order, the plain robot's
// kind, the selection target and the takt clock at which the raids begin.
constexpr const char* kVarset =
    "// variables of the mission's scripts\r\nVAR(int, nWave, 0);\r\nVAR(BOOL, bWon, 0);\r\n"
    "VAR(float, fTimer, 0.0);\r\nVAR(DWORD, dwFlags, 0);\r\nVAR(int, nFoe, 4);\r\nVAR(int, nZero, 0);\r\n"
    "VAR(int, nOne, 1);\r\nVAR(BOOL, bFoe, 1);\r\nVAR(int, Guard, 7);\r\nVAR(int, Scout, 8);\r\n"
    "VAR(float, fWeight, 1.0);\r\nVAR(int, nLife, 10);\r\nVAR(int, nClock, 0);\r\nVAR(int, nGroup, -1);\r\n"
    "VAR(int, nDraw, 0);\r\nVAR(int, nTen, 10);\r\nVAR(int, nHeld, 0);\r\nVAR(int, nFour, 4);\r\n"
    "VAR(int, nThree, 3);\r\nVAR(int, nTower, 6);\r\nVAR(int, nHq, 10);\r\nVAR(BOOL, bTowerStands, 1);\r\n"
    "VAR(BOOL, bHqStands, 1);\r\nVAR(int, nWaveAt, 200);\r\nVAR(int, nLate, -1);\r\nVAR(BOOL, bSent, 0);\r\n"
    "VAR(int, nWaver, 5);\r\nVAR(int, nAttack, 3);\r\nVAR(int, nAtObject, 513);\r\nVAR(int, nOre, 40);\r\n"
    "VAR(int, nOreClan, -1);\r\nVAR(int, nBonus, 1);\r\nVAR(int, nCarrier, 43);\r\nVAR(int, nSix, 6);\r\n"
    "VAR(int, nBuilder, 45);\r\nVAR(int, nSeven, 7);\r\nVAR(DWORD, dwStorage, 0x80000008);\r\nVAR(int, nAtPlace, 514);\r\n"
    "VAR(int, nSiteX, 425);\r\nVAR(int, nSiteY, 90);\r\nVAR(int, Build, 20);\r\nVAR(int, Raid, 21);\r\n"
    "VAR(float, fBuildWeight, 2.0);\r\nVAR(float, fRaidWeight, 3.0);\r\nVAR(DWORD, dwTower, 0x80100000);\r\n"
    "VAR(int, nTowerX, 400);\r\nVAR(int, nTowerY, 110);\r\nVAR(int, nFull, 0);\r\nVAR(DWORD, dwPicked, 0);\r\n"
    "VAR(int, nPicking, 0);\r\nVAR(float, fRaid, 100.0);\r\nVAR(float, fGathered, 0.0);\r\nVAR(int, nRaiders, -1);\r\n"
    "VAR(int, nNone, -1);\r\nVAR(int, nTwo, 2);\r\nVAR(int, nFive, 5);\r\nVAR(int, dMaxTower, 2);\r\n"
    "VAR(int, Muster, 22);\r\nVAR(float, fMusterWeight, 3.5);\r\nVAR(int, nPlant, 47);\r\nVAR(int, nTwelve, 12);\r\n"
    "VAR(DWORD, dwPlain, 0x1008000);\r\nVAR(int, nAtSelect, 517);\r\nVAR(int, nRaidAt, 300);\r\n";
enum ScriptVar : std::uint32_t {
    kFoe = 4, kZero = 5, kOne = 6, kFoeStands = 7, kGuard = 8, kScout = 9, kWeight = 10, kLife = 11, kClock = 12,
    kGroup = 13, kDraw = 14, kTen = 15, kHeld = 16, kFour = 17, kThree = 18, kTower = 19, kHq = 20,
    kTowerStands = 21, kHqStands = 22, kWaveAt = 23, kLate = 24, kSent = 25, kWaver = 26, kAttack = 27,
    kAtObject = 28, kOre = 29, kOreClan = 30, kBonus = 31, kCarrier = 32, kSix = 33, kBuilder = 34, kSeven = 35,
    kStorageKind = 36, kAtPlace = 37, kSiteX = 38, kSiteY = 39, kBuild = 40, kRaid = 41, kBuildWeight = 42,
    kRaidWeight = 43, kTowerKind = 44, kTowerX = 45, kTowerY = 46, kFull = 47, kPicked = 48, kPicking = 49,
    kRaidAmount = 50, kGathered = 51, kRaiders = 52, kNone = 53, kTwo = 54, kFive = 55, kTowerLimit = 56,
    kMuster = 57, kMusterWeight = 58, kPlant = 59, kTwelve = 60, kPlainKind = 61, kAtSelect = 62, kRaidAt = 63
};
// Each formula line's second word is the formula the interpreter evaluates.
constexpr const char* kFormulas = "// formulas\r\nFUNCTION(0, nWave+1, Next);\r\nFUNCTION(1, fTimer*2, Double);\r\n";

// A node as the interpreter reads it: host function h0 (all bits: none), destination h1, source
// or constant h2, the action word, the operands, the comparison kind and the formula index.
ScrFixtureNode script_node(std::uint32_t h0, std::uint32_t h1, std::uint32_t h2, std::int32_t action,
                           std::vector<std::uint32_t> operands = {}, std::uint32_t kind = 0, std::uint32_t formula = 0) {
    return {.head = {h0, h1, h2, static_cast<std::uint32_t>(action)}, .opcode = kind, .operands = std::move(operands),
            .trailer = formula};
}

// A host call: its answer goes to variable `dest`.
ScrFixtureNode host_call(std::uint32_t function, std::vector<std::uint32_t> operands, std::uint32_t dest = 0xFFFFFFFFu) {
    return script_node(function, dest, 0xFFFFFFFFu, -1, std::move(operands));
}

// The planner's handlers, the same for both clans. At every takt Problems0 reports a Guard
// problem (its third value the clock, so each report refreshes it) and a Scout problem. Guard_Start
// gathers the clan's free units into a group, keeps the problem while a member is listed, takes
// the raiders' goliath again as critical (only the raiders own it), draws from the planner's
// generator and runs the problem; Guard_Continue draws again and sums the held units' full.
// Scout_Start ends its problem at once (state 3), leaving a free slot in the table.
std::vector<ScrFixtureHandler> planner_handlers() {
    return {
        {.name = "Problems0",
         .nodes = {host_call(59, {kZero}, kClock), host_call(2, {kGuard, kWeight, kLife, kOne, kZero, kZero, kClock}),
                   host_call(2, {kScout, kWeight, kOne, kOne, kZero, kZero, kZero})}},
        {.name = "Guard_Start",
         .nodes = {host_call(25, {kOne, kWeight}, kGroup), host_call(27, {kFour, kOne, kGroup}),
                   host_call(6, {kFoe, kOne}), host_call(70, {kTen}, kDraw), host_call(8, {kOne})}},
        {.name = "Guard_Continue", .nodes = {host_call(70, {kTen}, kDraw), host_call(45, {}, kHeld)}},
        {.name = "Scout_Start", .nodes = {host_call(8, {kThree})}},
        {.name = "Scout_Continue", .nodes = {host_call(70, {kTen}, kDraw)}},
    };
}

// A comparison that holds while variables a and b compare by `kind` (0 <, 1 ==), and the pop
// that ends what it governs.
ScrFixtureNode holds_while(std::uint32_t a, std::uint32_t b, std::uint32_t kind = 1) {
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    return script_node(none, none, none, 0, {a, b}, kind);
}
ScrFixtureNode end_while() {
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    return script_node(none, none, none, 1);
}

ScrFixtureNode copy_var(std::uint32_t to, std::uint32_t from) {
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    return script_node(none, to, from, -1);
}

// The raiders' base planner. Problems0 also reports a Build problem at every takt and, once the
// takt clock passes nRaidAt, a Muster at their factory and a Raid on the headquarters, the Muster
// the heavier so that it starts before the Raid that needs its robots. Build picks what the
// builder puts up by the clan's build limits (host 11): the storage while the clan has none, then
// a second tower while it has fewer than dMaxTower; it holds the builder, and at every takt once
// the picked kind is filed it picks again. Muster orders the factory to build a plain robot at
// every takt (the factory takes the order when idle). Raid_Start gathers the clan's robots nearest
// the headquarters, their strength up to fRaid, into a group and sends the group against it
// (host 28 with the attack order), keeping the problem while a member still has its order, or
// ends at once when there is no one to send.
void add_base_planner(std::vector<ScrFixtureHandler>& handlers) {
    const auto pick = [](std::uint32_t kind, std::uint32_t x, std::uint32_t y) {
        return std::vector<ScrFixtureNode>{
            host_call(11, {kind}, kFull), holds_while(kFull, kZero), holds_while(kPicking, kZero),
            host_call(15, {kBuilder, kSeven, kZero, kind, kZero, kZero, kZero, kZero, kAtPlace, x, y}),
            host_call(6, {kBuilder, kZero}), copy_var(kPicked, kind), copy_var(kPicking, kOne), end_while(), end_while()};
    };
    const auto build = [&](std::vector<ScrFixtureNode> nodes) {
        nodes.push_back(copy_var(kPicking, kZero));
        for (auto& n : pick(kStorageKind, kSiteX, kSiteY)) nodes.push_back(std::move(n));
        for (auto& n : pick(kTowerKind, kTowerX, kTowerY)) nodes.push_back(std::move(n));
        return nodes;
    };
    std::vector<ScrFixtureNode> start = build({});
    start.push_back(host_call(8, {kOne}));
    std::vector<ScrFixtureNode> next = build({host_call(11, {kPicked}, kFull), holds_while(kFull, kOne)});
    next.push_back(end_while());
    const ScrFixtureNode muster =
        host_call(15, {kPlant, kTwelve, kZero, kPlainKind, kZero, kZero, kZero, kZero, kAtSelect, kSix});
    for (auto& h : handlers) {
        if (h.name != "Problems0") continue;
        for (auto n : {host_call(2, {kBuild, kBuildWeight, kLife, kZero, kZero, kZero, kZero}),
                       host_call(60, {kRaidAt}, kLate), holds_while(kLate, kOne),
                       host_call(2, {kMuster, kMusterWeight, kLife, kZero, kPlant, kZero, kZero}),
                       host_call(2, {kRaid, kRaidWeight, kLife, kZero, kHq, kZero, kZero}), end_while()})
            h.nodes.push_back(std::move(n));
    }
    handlers.push_back({.name = "Build_Start", .nodes = std::move(start)});
    handlers.push_back({.name = "Build_Continue", .nodes = std::move(next)});
    handlers.push_back({.name = "Muster_Start", .nodes = {muster, host_call(8, {kOne})}});
    handlers.push_back({.name = "Muster_Continue", .nodes = {muster}});
    handlers.push_back(
        {.name = "Raid_Start",
         .nodes = {copy_var(kGathered, kRaidAmount), host_call(25, {kTwo, kGathered, kAtObject, kHq}, kRaiders),
                   holds_while(kRaiders, kZero, 0), host_call(8, {kThree}), end_while(),
                   holds_while(kNone, kRaiders, 0),
                   host_call(28, {kRaiders, kAttack, kZero, kZero, kZero, kZero, kZero, kZero, kAtObject, kHq}),
                   host_call(27, {kFive, kOne, kRaiders}), host_call(8, {kOne}), end_while()}});
    handlers.push_back({.name = "Raid_Continue", .nodes = {host_call(45, {}, kHeld)}});
}

// Init sets nWave to 1 and fTimer to nWave + 1; Takt hands nWave to host function 0 and keeps
// its answer in dwFlags. The raiders' Takt sends their scout (logical id 5) once against the
// headquarters (id 10) when the takt clock passes nWaveAt (host 60; host 15 with an attack order
// on an object). The player's Mission handler wins once the raiders' tower (id 6) no longer
// stands (host 39: whether a listed unit lives; host 30: kind 0, index 1 is the win, index 0 the
// loss), loses once the headquarters falls, takes the bonus objective (kind 3, index 1) once the
// ore mine (id 40) is the player's (host 52: a listed unit's clan) and draws from its planner's
// generator; OnWin sets bWon.
enum class Side { Player, Raiders, Neutral };

std::vector<std::uint8_t> script(Side side, bool base) {
    const bool player = side == Side::Player;
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    std::vector<ScrFixtureHandler> handlers = {
        {.name = "Init",
         .nodes = {script_node(none, 0, std::bit_cast<std::uint32_t>(1.0f), 6), script_node(none, 2, none, -1, {}, 0, 0),
                   script_node(none, none, none, 0, {0, 2}, 0), script_node(none, none, none, 1), script_node(none, none, none, 5)}},
        {.name = "Takt", .nodes = {script_node(0, 3, none, -1, {0})}}};
    // The player's carrier (logical id 43, where there is one) is set to carrying ore (order 6).
    if (player)
        handlers[0].nodes.insert(handlers[0].nodes.begin(),
                                 host_call(15, {kCarrier, kSix, kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero}));
    if (side == Side::Raiders) {
        auto& takt = handlers.back().nodes;
        for (auto node : {host_call(60, {kWaveAt}, kLate), holds_while(kLate, kOne), holds_while(kSent, kZero),
                          host_call(15, {kWaver, kAttack, kZero, kZero, kZero, kZero, kZero, kZero, kAtObject, kHq}),
                          script_node(none, kSent, kOne, -1), end_while(), end_while()})
            takt.push_back(std::move(node));
    }
    if (player)
        handlers.push_back({.name = "Mission",
                            .nodes = {host_call(39, {kTower}, kTowerStands), holds_while(kTowerStands, kZero),
                                      host_call(30, {kThree, kZero}), host_call(30, {kZero, kOne}), end_while(),
                                      host_call(39, {kHq}, kHqStands), holds_while(kHqStands, kZero),
                                      host_call(30, {kZero, kZero}), end_while(),
                                      host_call(52, {kOre}, kOreClan), holds_while(kOreClan, kZero),
                                      host_call(30, {kThree, kBonus}), end_while(),
                                      host_call(70, {kTen}, kDraw)}});
    if (player) handlers.push_back({.name = "OnWin", .nodes = {script_node(none, 1, std::bit_cast<std::uint32_t>(1.0f), 6)}});
    for (auto& h : planner_handlers()) handlers.push_back(std::move(h));
    if (side == Side::Raiders && base) add_base_planner(handlers);
    return write_compiled_script(handlers);
}

void add_mission(Files& files, const MissionPlan& plan) {
    const std::string& f = plan.folder;
    add(files, f + "/data.tma", write_mission(mission_data(plan)));
    add_text(files, f + "/descr", plan.title + "\r\nA mission of the synthetic install.\r\n");
    add(files, f + "/Land.msh", synthetic_landmesh());
    add_text(files, f + "/Land1.wea", write_wea({"grass", "rock", "detail", "water"}, {"lm_land"}));
    add_text(files, f + "/Land2.wea", write_wea({"detail"}));
    add(files, f + "/Land.map", synthetic_areal_map());
    // The skirmish's sky names the materials of its snow and rain after its flares.
    if (plan.layout == Layout::Skirmish) {
        add(files, f + "/sky.ske", write_sky(skirmish_sky()));
        add_text(files, f + "/sky.wea",
                 write_wea({"sky_day", "sky_night", "clouds", "sun", "moon", "spark", "spark", "CONCRETE", "WATER"}));
    } else {
        add(files, f + "/sky.ske", write_sky(synthetic_sky()));
        add_text(files, f + "/sky.wea", write_wea({"sky_day", "sky_night", "clouds", "sun", "moon"}));
    }
    add_text(files, f + "/mission.cfg",
             write_cfg_text({{"mission", {{"only_briefing", "false"}}},
                             {"primary_objectives", {{"obj_tower", "Destroy the raiders' tower."}}},
                             {"bonus_objectives", {{"obj_mine", "Take the ore mine."}}},
                             {"script", {{"hello", "say the frontier is quiet"}}},
                             {"prebuild", {{"1", "scout.dat"}}},
                             {"briefing", {{"filename", "briefing.cfg"}, {"cd_track", "2"}}},
                             {"ambient_music_loop", {{"desc", "resource"}, {"THEME", "MUSIC/Track02.ogg"}}},
                             {"ambient_music_variation",
                              {{"desc", "resource"}, {"DEFAULT_VARIATION1", "MUSIC/Track01.ogg"},
                               {"DAY_VARIATION1", "MUSIC/Track01.ogg"}, {"NIGHT_VARIATION1", "MUSIC/Track02.ogg"}}},
                             {"minimap", {{"desc", "resource"}, {"library", "ui/minimap.lib"}, {"minimap", "minimap"}}},
                             {"mission_sounds",
                              {{"desc", "resource"}, {"library", "voices.lib"}, {"V_WELCOME", "SOUND/VOICES/v_welcome.wav"}}}}));
    add_text(files, f + "/mistips.mis",
             "<<color=255,200,0>>Destroy the raiders' tower<<br>>\r\n<<interleave=150>>Keep the headquarters "
             "standing.<<br>>\r\nTake the ore mine.<<br>>");
    add_text(files, f + "/messages.cfg",
             write_cfg_text({{"welcome", {{"message_index", "0"}, {"text_resource", "msg_welcome"},
                                          {"voice_resource", "V_WELCOME"}, {"info_system", "false"}}},
                             {"raiders", {{"message_index", "1"}, {"text_resource", "msg_raiders"},
                                          {"voice_resource", "V_ENEMY"}, {"info_system", "true"}}}}));
    add_text(files, f + "/briefing.cfg",
             write_cfg_text({{"step1", {{"CameraX", "240"}, {"CameraY", "120"}, {"CameraZ", "80"}, {"TargetX", "240"},
                                        {"TargetY", "200"}, {"TargetZ", "0"}, {"EdgeType", "line"}, {"WaitType", "text"},
                                        {"EdgeTime", "2.0"}, {"FadeTime", "0.5"}, {"WaitForText", "true"},
                                        {"TextResID", "msg_welcome"}, {"SoundResID", "V_WELCOME"}}},
                             {"step2", {{"CameraX", "330"}, {"CameraY", "150"}, {"CameraZ", "60"}, {"TargetX", "380"},
                                        {"TargetY", "150"}, {"TargetZ", "0"}, {"EdgeType", "spline"}, {"WaitType", "time"},
                                        {"EdgeTime", "3.0"}, {"WaitForTime", "true"}, {"ZoomOn", "true"},
                                        {"TextResID", "msg_raiders"}, {"LoopIndex", "-1"}}}}));
    add_text(files, f + "/varset.var", kVarset);
    std::vector<std::pair<const char*, Side>> clans = {{"player", Side::Player}, {"raiders", Side::Raiders}};
    if (plan.layout == Layout::Training) clans.push_back({"drifters", Side::Neutral});
    for (const auto& [clan, side] : clans) {
        add(files, f + "/" + clan + ".scr", script(side, plan.layout == Layout::Base));
        add_text(files, f + "/" + clan + ".fml", kFormulas);
    }
}

const std::vector<MissionPlan>& mission_plans() {
    static const std::vector<MissionPlan> plans = {{std::string(kSyntheticMission), "First light", Layout::Training},
                                                   {std::string(kSyntheticTowerMission), "The tower", Layout::Base},
                                                   {"MISSIONS/Single.01", "Skirmish", Layout::Skirmish}};
    return plans;
}

}  // namespace

const std::vector<std::string_view>& synthetic_install_archives() {
    static const std::vector<std::string_view> names = {
        "Material.lib", "Palettes.lib", "Textures.lib", "bases.rlb",      "behpsp.res", "effects.rlb",
        "fortif.rlb",   "guns.rlb",     "intsys.rlb",   "objects.rlb",    "parts.rlb",  "sounds.lib",
        "static.rlb",   "system.rlb",   "turrets.rlb",  "voices.lib",     "weapon.rlb", "ui/font.lib",
        "ui/minimap.lib", "ui/ui.lib",  "ui/ui_back.lib"};
    return names;
}

const std::vector<std::string_view>& synthetic_missions() {
    static const std::vector<std::string_view> missions = {mission_plans()[0].folder, mission_plans()[1].folder,
                                                           mission_plans()[2].folder};
    return missions;
}

float synthetic_ground_height(float x, float y) {
    const float gx = std::clamp(x / kCell, 0.0f, static_cast<float>(kCells) - 1e-3f);
    const float gy = std::clamp(y / kCell, 0.0f, static_cast<float>(kCells) - 1e-3f);
    const float c = std::floor(gx), r = std::floor(gy);
    const float fx = gx - c, fy = gy - r;
    const auto h = [&](float dc, float dr) { return vertex_height((c + dc) * kCell, (r + dr) * kCell); };
    const float h00 = h(0, 0), h10 = h(1, 0), h01 = h(0, 1), h11 = h(1, 1);
    // The lower right triangle of a cell lies below its diagonal, the upper left above it.
    return fx >= fy ? h00 + fx * (h10 - h00) + fy * (h11 - h10) : h00 + fy * (h01 - h00) + fx * (h11 - h01);
}

std::vector<std::uint8_t> synthetic_landmesh(std::uint32_t cells) { return write_landmesh(synthetic_land(cells)); }

std::vector<std::uint8_t> synthetic_areal_map(std::uint32_t cells) { return areal_map(cells); }

std::vector<SyntheticFile> synthetic_install_files() { return synthetic_install_files(synthetic_catalogue()); }

std::vector<SyntheticFile> synthetic_install_files(const SyntheticCatalogue& c) {
    Files files;
    add(files, "Material.lib", material_library());
    add(files, "Palettes.lib", write_vtar({{"default.pal", vtar_code("PAL0"), write_ipol_palette(grey_palette())}}));
    add(files, "Textures.lib", texture_library());
    add(files, "lightmap.lib", lightmap_library());
    add(files, "bases.rlb", part_library(c, "bases.rlb", base_outlines()));
    add(files, "behpsp.res", behaviour_profiles());
    add(files, "effects.rlb", effects_library());
    add(files, "fortif.rlb", part_library(c, "fortif.rlb"));
    add(files, "guns.rlb", part_library(c, "guns.rlb"));
    add(files, "intsys.rlb", part_library(c, "intsys.rlb"));
    add(files, "objects.rlb", objects_library(c));
    add(files, "parts.rlb", part_library(c, "parts.rlb"));
    std::vector<VtarMember> sounds, voices;
    for (const auto& s : kSounds) sounds.push_back({s.name, vtar_code("WAVE"), sound(s)});
    for (const auto& s : kVoices) voices.push_back({s.name, vtar_code("WAVE"), sound(s)});
    add(files, "sounds.lib", write_vtar(sounds));
    add(files, "static.rlb", part_library(c, "static.rlb"));
    add(files, "system.rlb", system_library());
    add(files, "turrets.rlb", part_library(c, "turrets.rlb"));
    add(files, "voices.lib", write_vtar(voices));
    add(files, "weapon.rlb",
        part_library(c, "weapon.rlb",
                     {{"boom_small.exp", vtar_code("EXP0"), write_explosion(explosion(40, 6, "fx_explosion"))},
                      {"boom_rubble.exp", vtar_code("EXP0"), write_explosion(explosion(40, 6, "fx_rubble"))},
                      {"boom_big.exp", vtar_code("EXP0"), write_explosion(explosion(120, 14, "fx_explosion"))},
                      {"hit_round.exp", vtar_code("EXP0"), write_explosion(direct_hit(150, 2, "fx_explosion"))}}));
    add(files, "ui/font.lib", menu_font_library());
    add(files, "ui/minimap.lib", write_vtar({{"minimap", vtar_code("TEXM"), checker_texture(32, 0x3C66, 0x129F)}}));
    add(files, "ui/ui.lib", interface_library());
    add(files, "ui/ui_back.lib", menu_art_library());
    add_text(files, "ui/game_resources.cfg", game_resources_cfg());
    add_text(files, "ui/menu_resources.cfg", menu_resources_cfg());
    add(files, std::string(kMenuTextureLibrary), menu_texture_library());
    add(files, std::string(kMenuBackgroundLibrary), menu_background_library());
    add_text(files, "ui/shell_ctrls.cfg", shell_controls_cfg());
    add_text(files, "ui/compaund.cfg", cockpit_skin_cfg());
    add_text(files, "ui/hq.cfg", hq_skin_cfg());

    add(files, "gamefont.rlb", game_font());
    add(files, "grey3d.dll", string_dll());
    add_text(files, "Grey_3D.ini", ini_text());
    add_text(files, "hero.tbl", machine_table(true));
    add_text(files, "m1.tbl", machine_table(false));
    add_text(files, "m2.tbl", machine_table(false));
    add_text(files, "tower.tbl", tower_table());
    // The interface maps and their _d copies agree: the player has not changed the game's keys.
    const std::vector<KeyMapRow> ui_keys = {{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_F7"}, {"CMD_QUICK_LOAD", "SCAN_NULL", "SCAN_F8"},
                                            {"CMD_GAME_MENU", "SCAN_NULL", "SCAN_F3"}, {"CMD_HELP", "SCAN_NULL", "SCAN_F1"}};
    add_text(files, "addition.man", write_key_map({{"CMD_PILOT_SATELLITE_MAP", "SCAN_NULL", "SCAN_M"},
                                                   {"CMD_PAGER", "SCAN_NULL", "SCAN_F2"}}));
    add_text(files, "ScanCode.dsc", scan_code_table());
    add_text(files, "Command.dsc", command_table());
    for (const char* map : {"ui_hero", "ui_bots", "ui_hq", "ui_other"}) {
        add_text(files, std::string(map) + ".man", write_key_map(ui_keys));
        add_text(files, std::string(map) + "_d.man", write_key_map(ui_keys));
    }
    // The build list, one scheme per building kind a builder may put up.
    add_text(files, "BuildDat.lst",
             write_build_dat({{"MainTeleport", {"UNITS\\BUILDINGS\\hq.dat"}},
                              {"Plant", {"UNITS\\BUILDINGS\\factory.dat"}},
                              {"Mine", {"UNITS\\BUILDINGS\\mine.dat"}},
                              {"Storage", {"UNITS\\BUILDINGS\\storage.dat"}},
                              {"Institute", {"UNITS\\BUILDINGS\\lab.dat"}},
                              {"Tower_Medium", {"UNITS\\FORTIF\\tower.dat"}}}));
    add_text(files, "DATA/TextRes.cfg", text_res_cfg());
    add(files, "DATA/RESEARCH/player.rlb", research(true));
    add(files, "DATA/RESEARCH/raiders.rlb", research(false));
    for (const auto& s : kSounds) add(files, std::string("SOUND/") + s.name, sound(s));
    for (const auto& s : kVoices) add(files, std::string("SOUND/VOICES/") + s.name, sound(s));
    add(files, "MUSIC/Track01.ogg", music(100));
    add(files, "MUSIC/Track02.ogg", music(134));

    for (const auto& d : c.designs) {
        std::string path = d.path;
        std::replace(path.begin(), path.end(), '\\', '/');
        add(files, path, write_unit_definition(d.components));
        if (d.path.starts_with("UNITS\\UNITS\\AI\\")) {
            const auto file = path.substr(path.rfind('/') + 1);
            add(files, "UNITS/UNITS/PREBLD/" + file, write_unit_definition(d.components));
            add(files, "UNITS/AUTO/" + file, write_unit_definition(d.components));
        }
    }

    add_text(files, "MISSIONS/dispatcher.ini", "[COMPLETE]\r\n[COMMON]\r\nALL_AVAILABLE=0\r\n");
    add_text(files, "MISSIONS/CAMPAIGN/CAMPAIGN.00/descr", "Synthetic campaign\r\nThe hero's first mission.\r\n");
    add_text(files, "MISSIONS/CAMPAIGN/CAMPAIGN.01/descr", "The frontier\r\nA base against the raiders.\r\n");
    for (const auto& plan : mission_plans()) add_mission(files, plan);
    return files;
}

std::filesystem::path make_synthetic_install(const std::filesystem::path& path) {
    return make_synthetic_install(path, synthetic_catalogue());
}

std::filesystem::path make_synthetic_install(const std::filesystem::path& path, const SyntheticCatalogue& catalogue) {
    for (const auto& file : synthetic_install_files(catalogue)) {
        const auto target = path / file.path;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    }
    return path;
}

}  // namespace halvore::test
