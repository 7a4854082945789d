/*
 * Follows key bindings from the built-in set, through clashes, lookup, labels and validation, to
 * the user's own file and what happens when writing it goes wrong. A KeyBindings value has three
 * layers, base, extra and user; tests fill the user layer from text, directly or through bind_key,
 * then check both the layer and the answers that come from it. The file tests work in temporary
 * folders. The one that loads without naming a path has to set ZEMVAR_USER_DIR before its first
 * load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>


#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/keys/bindings.hpp"
#include "world/keys/keymap.hpp"
#include "world/keys/settings.hpp"
#include "world/shell/text.hpp"

namespace halvore::world::keys {
namespace {

using test::read_file_text;
using test::TempDir;

// The base and the further keys with an empty user layer. Loading from an empty user folder has to
// give this same value, which LoadedFromTheUserFolder checks.
KeyBindings defaults() { return add_extra_defaults(built_in_bindings()); }

// For texts without faults only: any reported problem fails the test and prints the text. Texts
// that are meant to have problems go to read_keys_file directly, as in ProblemsAndBindings.
KeyBindings with_user(std::string_view keys_man) {
    auto b = defaults();
    EXPECT_TRUE(read_keys_file(b, keys_man).empty()) << keys_man;
    return b;
}

TEST(KeyBindings, BuiltInBaseAndFurtherKeys) {
    const auto b = defaults();
    EXPECT_TRUE(b.base_is_built_in);
    // The sizes and the positions checked below are part of the expectation, so adding, removing
    // or moving a default binding means changing the numbers here too.
    ASSERT_EQ(b.base.size(), 59u);
    EXPECT_EQ(b.base[45], (KeyBinding{"OWN_PAGE_UNITS", "SCAN_ALT", "SCAN_W"}));
    // SCAN_G_UP of the Human forward does not clash with the HQ camera's: both stay.
    const std::vector<KeyBinding> extra_head = {{"CMD_OBJ_MOVE_FORWARD", "SCAN_NULL", "SCAN_G_UP"},
                                                {"CMD_OBJ_MOVE_BACKWARD", "SCAN_NULL", "SCAN_G_DOWN"}};
    ASSERT_EQ(b.extra.size(), 13u);
    EXPECT_EQ(std::vector(b.extra.begin(), b.extra.begin() + 2), extra_head);
    EXPECT_EQ(b.extra[8], (KeyBinding{"CMD_TURRET_CENTER", "SCAN_NULL", "SCAN_X"}));
    EXPECT_EQ(b.extra[11], (KeyBinding{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_K"}));
    EXPECT_TRUE(b.user.empty());
}

TEST(KeyBindings, ClashRule) {
    // Two bindings clash when different commands share both the held key and the key, and the
    // commands can be live together. G_UP may serve the Human and the HQ forward, but E may not
    // serve OWN_PAGE_UNITS and an HQ move. Two keyless bindings do not clash, nor does a command
    // that is not known.
    const struct {
        KeyBinding a, b;
        bool clash;
    } cases[] = {
        {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}, {"CMD_PAGER", "SCAN_NULL", "SCAN_F2"}, true},
        {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}, {"CMD_HELP", "SCAN_NULL", "SCAN_F2"}, false},
        {{"CMD_HELP", "SCAN_ALT", "SCAN_F2"}, {"CMD_PAGER", "SCAN_NULL", "SCAN_F2"}, false},
        {{"CMD_HELP", "SCAN_NULL", "SCAN_NULL"}, {"CMD_PAGER", "SCAN_NULL", "SCAN_NULL"}, false},
        {{"CMD_OBJ_MOVE_FORWARD", "SCAN_NULL", "SCAN_G_UP"}, {"CMD_PILOT_HQ_MOVE_FORWARD", "SCAN_NULL", "SCAN_G_UP"}, false},
        {{"CMD_OBJ_MOVE_FORWARD", "SCAN_NULL", "SCAN_E"}, {"CMD_PILOT_SELECT_ENEMY", "SCAN_NULL", "SCAN_E"}, true},
        {{"OWN_PAGE_UNITS", "SCAN_NULL", "SCAN_E"}, {"CMD_PILOT_HQ_MOVE_UP", "SCAN_NULL", "SCAN_E"}, true},
        {{"CMD_OBJ_STOP", "SCAN_NULL", "SCAN_M"}, {"CMD_PILOT_SATELLITE_MAP", "SCAN_NULL", "SCAN_M"}, true},
        {{"CMD_NOT_THERE", "SCAN_NULL", "SCAN_M"}, {"CMD_PILOT_SATELLITE_MAP", "SCAN_NULL", "SCAN_M"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bindings_clash(c.a, c.b), c.clash) << c.a.command << " " << c.b.command;
        // Asked the other way round as well, because the answer must not depend on which binding
        // was there first.
        EXPECT_EQ(bindings_clash(c.b, c.a), c.clash);
    }
}

// The answer for each key, held key and mode, over the defaults and two user files.
TEST(KeyBindings, KeyLookupTable) {
    // The rows below point at these three sets and at the lists of held keys instead of copying
    // them, so all of them are named locals that live through the loop.
    const auto plain = defaults();
    const auto help_on_f2 = with_user("CMD_HELP SCAN_NULL SCAN_F2\n");
    const auto help_on_alt_h = with_user("CMD_HELP SCAN_ALT SCAN_H\nCMD_PAGER SCAN_NULL SCAN_NULL\n");
    const std::vector<std::string> none, alt{"SCAN_ALT"}, shift{"SCAN_LSHIFT"};
    // A held key that a binding asks for must be down, but one it does not ask for is no bar: F1
    // with Shift or Alt still gives CMD_HELP, while H without Alt gives nothing once help is on
    // Alt+H. The mode decides too: Alt+W answers only when hq is true, and E only when it is
    // false.
    const struct {
        const KeyBindings* bindings;
        std::string_view key;
        const std::vector<std::string>* held;
        bool hq;
        std::optional<std::string> answer;
    } cases[] = {
        {&plain, "SCAN_W", &none, false, std::nullopt},  // a Human command: the machines' business
        {&plain, "SCAN_W", &alt, true, "OWN_PAGE_UNITS"},
        {&plain, "SCAN_W", &none, true, std::nullopt},
        {&plain, "SCAN_W", &alt, false, std::nullopt},
        {&plain, "SCAN_F1", &none, false, "CMD_HELP"},
        {&plain, "SCAN_F1", &none, true, "CMD_HELP"},
        {&plain, "SCAN_F1", &shift, false, "CMD_HELP"},
        {&plain, "SCAN_F1", &alt, true, "CMD_HELP"},
        {&plain, "SCAN_E", &none, false, "CMD_PILOT_SELECT_ENEMY"},
        {&plain, "SCAN_E", &none, true, std::nullopt},
        {&plain, "SCAN_G_UP", &none, true, "CMD_PILOT_HQ_MOVE_FORWARD"},
        {&plain, "SCAN_G_UP", &none, false, std::nullopt},
        {&plain, "SCAN_K", &none, false, "CMD_QUICK_SAVE"},
        {&plain, "SCAN_F11", &none, false, std::nullopt},
        {&help_on_f2, "SCAN_F2", &none, false, "CMD_HELP"},
        {&help_on_f2, "SCAN_F1", &none, true, std::nullopt},
        {&help_on_alt_h, "SCAN_H", &alt, false, "CMD_HELP"},
        {&help_on_alt_h, "SCAN_H", &none, false, std::nullopt},
        {&help_on_alt_h, "SCAN_F1", &none, false, std::nullopt},
        {&help_on_alt_h, "SCAN_F2", &none, false, std::nullopt},  // a user binding without a key
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_command_of_scan(*c.bindings, c.key, *c.held, c.hq), c.answer)
            << c.key << " held " << c.held->size() << " hq " << c.hq;
}

TEST(KeyBindings, MergeOrderBaseExtraUser) {
    auto b = with_user("CMD_QUICK_LOAD SCAN_NULL SCAN_L\nCMD_QUICK_LOAD SCAN_ALT SCAN_L\n");
    // The user's keys replace the defaults of the command, in the user's order.
    EXPECT_EQ(command_bindings(b, "CMD_QUICK_LOAD"),
              (std::vector<KeyBinding>{{"CMD_QUICK_LOAD", "SCAN_NULL", "SCAN_L"}, {"CMD_QUICK_LOAD", "SCAN_ALT", "SCAN_L"}}));
    // A command the user's file leaves alone keeps its keys from both default layers, the base's
    // F7 ahead of the further K.
    EXPECT_EQ(command_bindings(b, "CMD_QUICK_SAVE"),
              (std::vector<KeyBinding>{{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_F7"}, {"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_K"}}));
    // A user binding without a key is never answered, yet takes the command's other keys away.
    b = with_user("CMD_QUICK_SAVE SCAN_NULL SCAN_NULL\n");
    EXPECT_TRUE(command_bindings(b, "CMD_QUICK_SAVE").empty());
    EXPECT_EQ(key_command_of_scan(b, "SCAN_F7", {}, false), std::nullopt);
}

TEST(KeyBindings, LabelsAndHelpTexts) {
    // With empty tables the labels come from the built-in names, and a key that has none, such as
    // SCAN_MOUSE_X, is shown by its scan name.
    KeyTexts texts;
    EXPECT_EQ(binding_label(texts, {"OWN_PAGE_UNITS", "SCAN_ALT", "SCAN_W"}), "Alt+W");
    EXPECT_EQ(key_label(texts, "SCAN_G_7"), "Keypad 7");
    EXPECT_EQ(key_label(texts, "SCAN_BSLASH"), "\\");
    EXPECT_EQ(key_label(texts, "SCAN_MOUSE_X"), "SCAN_MOUSE_X");
    // A table entry goes ahead of the built-in label for that key alone, so Alt+W becomes ALT+W
    // and the W is untouched.
    texts.scan_labels["SCAN_ALT"] = "ALT";
    EXPECT_EQ(binding_label(texts, {"OWN_PAGE_UNITS", "SCAN_ALT", "SCAN_W"}), "ALT+W");
    const auto b = defaults();
    // Quick save has both F7 and K; the label gives just the first in merge order.
    EXPECT_EQ(command_key_label(texts, b, "CMD_QUICK_SAVE"), "F7");
    // A command whose user binding has no key gets no label at all, instead of falling back to the
    // default F1.
    EXPECT_EQ(command_key_label(texts, with_user("CMD_HELP SCAN_NULL SCAN_NULL\n"), "CMD_HELP"), std::nullopt);
    EXPECT_EQ(command_help_text(texts, *command_row("OWN_PAGE_UNITS")), "Page of warbots");
    EXPECT_EQ(command_help_text(texts, *command_row("CMD_HELP")),
              "Help: the mission, the keys and every message so far");
    texts.command_texts["CMD_HELP"] = "Help";
    EXPECT_EQ(command_help_text(texts, *command_row("CMD_HELP")), "Help");
    EXPECT_EQ(page_info(command_row("CMD_PILOT_HQ_MOVE_UP")->page).caption, "HQ-MODE CONTROLS");
}

TEST(KeyBindings, Validation) {
    // No message means the binding is accepted. SCAN_NULL as the key passes together with
    // SCAN_NULL as the held key, the form that takes a command's keys away, but is refused with
    // Left Ctrl held. The Enter rule covers both Enter keys and only Alt: Left Ctrl with Enter
    // passes.
    const struct {
        KeyBinding b;
        std::optional<std::string> message;
    } cases[] = {
        {{"CMD_NOPE", "SCAN_NULL", "SCAN_F1"}, "halvore has no command CMD_NOPE"},
        {{"CMD_HELP", "SCAN_NULL", "SCAN_NULL"}, std::nullopt},
        {{"CMD_HELP", "SCAN_LCTRL", "SCAN_NULL"}, "no command can have the key SCAN_NULL"},
        {{"CMD_HELP", "SCAN_NULL", "SCAN_ALT"}, "no command can have the key SCAN_ALT"},
        {{"CMD_HELP", "SCAN_NULL", "SCAN_F11"}, "no command can have the key SCAN_F11"},
        {{"CMD_HELP", "SCAN_NULL", "SCAN_F5"}, std::nullopt},
        {{"CMD_HELP", "SCAN_MOUSE_X", "SCAN_F5"}, "SCAN_MOUSE_X is no key to hold"},
        {{"CMD_OBJ_STOP", "SCAN_LCTRL", "SCAN_X"}, "CMD_OBJ_STOP cannot have a key held with its own"},
        {{"CMD_PILOT_HQ_MOVE_UP", "SCAN_ALT", "SCAN_X"}, "CMD_PILOT_HQ_MOVE_UP cannot have a key held with its own"},
        {{"CMD_GAME_MENU", "SCAN_ALT", "SCAN_W_ENTER"}, "Alt and Enter are the window's"},
        {{"CMD_GAME_MENU", "SCAN_ALT", "SCAN_G_ENTER"}, "Alt and Enter are the window's"},
        {{"CMD_GAME_MENU", "SCAN_LCTRL", "SCAN_W_ENTER"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(validate_binding(c.b), c.message) << c.b.command << " " << c.b.key;
}

TEST(KeyBindings, DscTablesInCp1251) {
    // The table's lines cover a label outside ASCII, a key without text, an empty line, a repeated
    // key, and blanks or a tab between key and text.
    TempDir game;
    // "Ïðîáåë" is the CP1251 word for the space bar.
    game.write("scancode.DSC", std::string("SCAN_BLANK \xCF\xF0\xEE\xE1\xE5\xEB\r\nSCAN_ONLY\r\n\r\n"
                                           "SCAN_A  first\r\nSCAN_A\tsecond  wins \r\n"));
    game.write("Command.dsc", "CMD_HELP  Help  \n");
    const auto texts = read_scan_and_command_tables(game.path());
    // SCAN_ONLY has no text and gets no entry. The later SCAN_A line wins, losing the blank at its
    // end but keeping the two inside the text.
    EXPECT_EQ(texts.scan_labels, (std::map<std::string, std::string>{
                                     {"SCAN_A", "second  wins"},
                                     {"SCAN_BLANK", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB5\xD0\xBB"}}));
    EXPECT_EQ(texts.command_texts.at("CMD_HELP"), "Help");
    TempDir empty;
    // A folder without the tables gives empty maps and no error, so the built-in labels stay in
    // use.
    EXPECT_TRUE(read_scan_and_command_tables(empty.path()).scan_labels.empty());
    std::string out;
    // The byte 0x98 has no character in CP1251 and becomes the replacement character U+FFFD, so an
    // odd byte does not end the decoding. Each of the three bytes grows to three in UTF-8.
    decode_cp1251("\x98\x88\xB9", out);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xE2\x82\xAC\xE2\x84\x96");
}

TEST(KeysFile, ProblemsAndBindings) {
    const struct {
        std::string_view text;
        std::vector<KeyBinding> user;
        std::vector<std::string> problems;
    } cases[] = {
        {"// only a comment\n//\n", {}, {}},
        {"CMD_HELP SCAN_NULL SCAN_F2 // mine\r\n", {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}}, {}},
        {"CMD_HELP SCAN_F2\n", {}, {"line 1: not a command, a key to hold and a key"}},
        {"CMD_HELP SCAN_NULL SCAN_F5\n\nCMD_GAME_MENU SCAN_NULL SCAN_F5\n",
         {{"CMD_HELP", "SCAN_NULL", "SCAN_F5"}},
         {"line 3: CMD_HELP has F5 already"}},
        {"CMD_HELP SCAN_NULL SCAN_NULL\nCMD_PAGER SCAN_NULL SCAN_NULL\n",
         {{"CMD_HELP", "SCAN_NULL", "SCAN_NULL"}, {"CMD_PAGER", "SCAN_NULL", "SCAN_NULL"}},
         {}},
        {"CMD_OBJ_STOP SCAN_LCTRL SCAN_X\n", {}, {"line 1: CMD_OBJ_STOP cannot have a key held with its own"}},
        {"CMD_HELP SCAN_NULL SCAN_F5\nCMD_HELP SCAN_NULL SCAN_F5\ncmd_help SCAN_NULL SCAN_F6\n",
         {{"CMD_HELP", "SCAN_NULL", "SCAN_F5"}},
         {"line 3: halvore has no command cmd_help"}},
    };
    for (const auto& c : cases) {
        auto b = defaults();
        // The leftover binding shows whether the user layer is really replaced: after the text
        // that holds only comments it has to be empty.
        b.user = {{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_NULL"}};  // replaced by every read
        EXPECT_EQ(read_keys_file(b, c.text), c.problems) << c.text;
        EXPECT_EQ(b.user, c.user) << c.text;
    }
}

TEST(KeysFile, RoundTripsByteForByte) {
    auto b = defaults();
    // One binding of each form: a plain key, a key with another held, and no key at all.
    b.user = {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}, {"OWN_PAGE_UNITS", "SCAN_LCTRL", "SCAN_U"},
              {"CMD_PAGER", "SCAN_NULL", "SCAN_NULL"}};
    const auto text = write_keys_file(b);
    EXPECT_TRUE(text.starts_with("// Your own keys for halvore, over the game's. Delete this file to have the game's again.\n//\n"));
    EXPECT_TRUE(text.ends_with("// CONTROLS.md, which comes with halvore, says more.\n"
                               "CMD_HELP SCAN_NULL SCAN_F2\nOWN_PAGE_UNITS SCAN_LCTRL SCAN_U\nCMD_PAGER SCAN_NULL SCAN_NULL\n"));
    auto again = defaults();
    // The opening lines written for the reader are comments, so they must come back without a
    // single problem.
    EXPECT_TRUE(read_keys_file(again, text).empty());
    EXPECT_EQ(again, b);
    // Comparing the second text with the first also catches a change of order or spacing that
    // equal bindings would hide.
    EXPECT_EQ(write_keys_file(again), text);
}

TEST(KeysFile, StoredRemovedAndReadBack) {
    TempDir user;
    const auto path = user.path() / "keys.man";
    auto b = defaults();
    b.user = {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}};
    ASSERT_TRUE(write_key_map(path, b));
    auto read = defaults();
    EXPECT_TRUE(read_user_keys(read, path).empty());
    EXPECT_EQ(read.user, b.user);
    EXPECT_EQ(read_file_text(path), write_keys_file(b));

    // An empty user layer is stored as no file at all: the write removes keys.man, and later loads
    // find the defaults.
    b.user.clear();
    ASSERT_TRUE(write_key_map(path, b));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(write_key_map(path, b));  // nothing to remove is success
    // Without a path there is nowhere to write, and that is an error even though there are no user
    // keys to store.
    EXPECT_EQ(write_key_map(std::nullopt, b).error().message(), "the system names no folder to keep it in");
    // A file that cannot be removed: a folder that is not empty stands in its place.
    user.write("keys.man/x", "");
    const auto failed = write_key_map(path, b);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "cannot remove " + path.string());
}

TEST(KeysFile, FaultLinesCapAtTen) {
    TempDir user;
    std::string text;
    for (int i = 0; i < 12; ++i) text += "bad line\n";
    const auto path = user.write("keys.man", text);
    auto b = defaults();
    const auto faults = read_user_keys(b, path);
    // Twelve bad lines give ten messages and one closing line for the remaining 12 - 10 = 2, hence
    // eleven entries.
    ASSERT_EQ(faults.size(), 11u);
    EXPECT_EQ(faults[0], path.string() + ", line 1: not a command, a key to hold and a key");
    EXPECT_EQ(faults[9], path.string() + ", line 10: not a command, a key to hold and a key");
    EXPECT_EQ(faults[10], path.string() + ": and 2 more");
    // A file that does not exist and a missing path are both ordinary cases without user keys, so
    // neither is reported.
    EXPECT_TRUE(read_user_keys(b, user.path() / "none.man").empty());
    EXPECT_TRUE(read_user_keys(b, std::nullopt).empty());
    // The folder itself is passed as the file: it exists but cannot be read as one, which does
    // count as a fault and gives a single line.
    const auto unreadable = read_user_keys(b, user.path());
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_TRUE(unreadable[0].starts_with("cannot read " + user.path().string() + ": ")) << unreadable[0];
}

TEST(BindKey, Examples) {
    auto b = defaults();
    // The value returned lists the commands that lost a key to this binding. Here nothing changes,
    // so the list is empty and the user layer stays as it was.
    EXPECT_EQ(bind_key(b, "CMD_GAME_MENU", std::nullopt, "SCAN_F3").value(), std::vector<std::string>{});
    EXPECT_TRUE(b.user.empty());  // F3 is already its only key

    // F7 is already a default of quick save, but so is K. Choosing F7 means F7 alone, so this time
    // a user binding is needed, and K stops answering.
    EXPECT_EQ(bind_key(b, "CMD_QUICK_SAVE", std::nullopt, "SCAN_F7").value(), std::vector<std::string>{});
    EXPECT_EQ(b.user, (std::vector<KeyBinding>{{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_F7"}}));
    EXPECT_EQ(key_command_of_scan(b, "SCAN_K", {}, false), std::nullopt);

    // F2 belongs to the pager by default, so giving it to help names the pager as the command that
    // lost it.
    EXPECT_EQ(bind_key(b, "CMD_HELP", std::nullopt, "SCAN_F2").value(), std::vector<std::string>{"CMD_PAGER"});
    EXPECT_EQ(key_command_of_scan(b, "SCAN_F2", {}, false), "CMD_HELP");
    // Taking F2 back for the pager drops the user's CMD_HELP binding, which had it.
    EXPECT_EQ(bind_key(b, "CMD_PAGER", std::nullopt, "SCAN_F2").value(), std::vector<std::string>{"CMD_HELP"});
    // With the user's help binding gone and the pager back on its default key, neither needs an
    // entry. Only quick save's remains, and F1 gives help again through the base.
    EXPECT_EQ(b.user, (std::vector<KeyBinding>{{"CMD_QUICK_SAVE", "SCAN_NULL", "SCAN_F7"}}));
    EXPECT_EQ(key_command_of_scan(b, "SCAN_F1", {}, false), "CMD_HELP");

    // A refused binding must leave every layer as it was, so the whole value is compared and not
    // just the user's part.
    const auto before = b;
    EXPECT_EQ(bind_key(b, "CMD_GAME_MENU", "SCAN_ALT", "SCAN_W_ENTER").error(), "Alt and Enter are the window's");
    EXPECT_EQ(b, before);
}

TEST(KeysFile, LoadedFromTheUserFolder) {
    TempDir user, game;
    // Has to come before any load or write: the calls below that name no path find the user folder
    // through this variable.
    test::set_env("ZEMVAR_USER_DIR", user.path());
    EXPECT_EQ(load_key_bindings(game.path(), false), defaults());
    auto b = defaults();
    ASSERT_TRUE(bind_key(b, "CMD_HELP", std::nullopt, "SCAN_F5"));
    ASSERT_TRUE(write_key_map(b));
    EXPECT_EQ(load_key_bindings(game.path(), false), b);
    // The game's keys alone: no further keys, no user keys.
    const auto game_only = load_key_bindings(game.path(), true);
    EXPECT_FALSE(game_only.base_is_built_in);
    EXPECT_TRUE(game_only.extra.empty() && game_only.user.empty());
    b.user.clear();
    ASSERT_TRUE(write_key_map(b));
    EXPECT_FALSE(std::filesystem::exists(user.path() / "keys.man"));
    // The environment belongs to the whole process, so the variable is reset here to keep later
    // tests from being pointed at this test's folder.
    test::set_env("ZEMVAR_USER_DIR", nullptr);
}

// Each writer of the user's files, ended by a kill in the middle of its write, leaves the old file.
TEST(KeysFile, WritersKilledMidWriteLeaveTheOldFile) {
    auto b = defaults();
    b.user = {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}};
    // Wraps the three writers in one signature so that a single loop can interrupt each of them.
    // The hook is passed as a pointer, and null means an ordinary write.
    const struct {
        std::string_view name;
        std::function<platform::Status(const std::filesystem::path&, const platform::AtomicWriteSeam*)> write;
    } writers[] = {
        {"keys.man", [&](const auto& path, const auto* seam) { return write_key_map(path, b, seam); }},
        {"dispatcher.ini", [](const auto& path, const auto* seam) { return mark_complete_in_ini(path, "M/1", seam); }},
        {"Grey_3D.ini", [](const auto& path, const auto* seam) {
             return write_ini_file(path, [](std::string t) { return ini_set_value(t, "CS", "A", "1"); }, seam);
         }},
    };
    for (const auto& w : writers) {
        TempDir user;
        const auto path = user.write(w.name, "the old text\r\n");
        // The write runs in a child process because the hook ends the process that calls it, and
        // the test has to live on to look at the file.
        const auto status = test::run_child([&] {
            platform::AtomicWriteSeam seam;
            seam.mid_write = [](const std::filesystem::path&) { test::end_process(9); };
            (void)w.write(path, &seam);
        });
        // Status 9 shows that the hook was reached. Without this check, a writer that never called
        // it could pass by leaving the file alone for another reason.
        EXPECT_EQ(status, 9) << w.name;
        EXPECT_EQ(read_file_text(path), "the old text\r\n") << w.name;
        // The same write without the hook must succeed and change the file, which proves that the
        // old text above survived because of the interruption and not because the writer had
        // nothing to do.
        ASSERT_TRUE(w.write(path, nullptr)) << w.name;
        EXPECT_NE(read_file_text(path), "the old text\r\n") << w.name;
    }
}

// A user's file that is there but does not read is never replaced or removed: the write fails with
// "cannot read" and the system's reason, and what stood there stays.
TEST(UserFiles, ThoseThatDoNotReadAreNeverReplaced) {
    auto some = defaults();
    some.user = {{"CMD_HELP", "SCAN_NULL", "SCAN_F2"}};
    const auto none = defaults();
    // Both forms of the key map are tried, since storing bindings replaces the file and storing
    // none removes it, and neither may happen to a file that did not read.
    const struct {
        std::string_view name;
        std::function<platform::Status(const std::filesystem::path&)> write;
    } writers[] = {
        {"keys.man", [&](const auto& path) { return write_key_map(path, some); }},
        {"keys.man", [&](const auto& path) { return write_key_map(path, none); }},  // would remove it
        {"dispatcher.ini", [](const auto& path) { return mark_complete_in_ini(path, "M/1"); }},
        {"Grey_3D.ini", [](const auto& path) { return write_game_settings_to(path, {2, 1, 1, true}); }},
    };
    for (const auto& w : writers) {
        for (const auto kind : test::odd_files()) {
            if (kind == test::OddFile::Folder) continue;  // nothing of the user's is in a folder's place
            SCOPED_TRACE(std::string(w.name) + ", " + std::string(test::odd_file_name(kind)));
            TempDir user;
            const auto path = user.path() / w.name;
            test::make_odd_file(path, kind);
            // Takes the system's own reason by reading the same path first, so the expected text
            // need not be spelled out for each platform. The limit, 16 shifted left by 20, is 16
            // MiB.
            const auto reason = platform::read_file(path, 16u << 20).error().message();
            const auto status = w.write(path);
            ASSERT_FALSE(status);
            // The chain runs from the outer message to its cause and must hold exactly these two,
            // so a writer that adds or swallows a step fails here.
            EXPECT_EQ(status.error().chain(),
                      (std::vector<std::string>{"cannot read " + platform::path_display(path), reason}));
            // Uses symlink_status, which does not follow links, so it is the link itself that must
            // still be there. A pipe has to stay a pipe and the huge file a regular one.
            EXPECT_EQ(std::filesystem::symlink_status(path).type(),
                      kind == test::OddFile::Pipe ? std::filesystem::file_type::fifo
                      : kind == test::OddFile::Huge ? std::filesystem::file_type::regular
                                                    : std::filesystem::file_type::symlink);
            // The size is 3 x 2^30 bytes, 3 GiB and far above the 16 MiB limit of the read. An
            // unchanged size shows that the refused file was not cut short either.
            if (kind == test::OddFile::Huge) {
                EXPECT_EQ(std::filesystem::file_size(path), std::uint64_t{3} << 30);
            }
        }
    }
}

}  // namespace
}  // namespace halvore::world::keys
