// The message log and the mission tips' tag language.
#include "world/cockpit/messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvore::world {
namespace {

// A message adds three rows to the third tab, the first its numbered title and the second its
// text. The fourth message's title is thus row 3 * 3 = 9.
TEST(MessageLog, NumberedTitlesAndTheHintBoxMessage) {
    Cockpit c;
    c.texts = {{3057, "Mission message"}, {6170, "Press for help."}, {6223, "Key %s."}};
    add_message(c, 1, "First.", 500);
    ASSERT_EQ(c.help.rows[2].size(), 3u);
    EXPECT_EQ(c.help.rows[2][0], (HelpRow{"Message 1 Mission message", std::nullopt, 0xFFFFFF00, 1.5f}));
    EXPECT_EQ(c.help.rows[2][1].text, "First.");
    EXPECT_EQ(c.message, "First.");
    EXPECT_EQ(c.message_ms, 500.0);
    // Without a CMD_HELP key label the help message stays as it is; with one it names the key.
    add_message(c, 0, "Press for help.", 600);
    // The message is recognised by comparing it with text 6170; text 6223 is appended only once a
    // label can fill its %s.
    EXPECT_EQ(c.message, "Press for help.");
    c.key_labels["CMD_HELP"] = "F1";
    // Hidden on purpose, to show that a new message brings the box back.
    c.message_hidden = true;
    add_message(c, 2, "Press for help.", 700);
    EXPECT_EQ(c.message, "Press for help. Key F1.");
    EXPECT_FALSE(c.message_hidden);
    EXPECT_EQ(c.message_kind, 2);
    // A saved log is rebuilt without touching the hint box.
    add_game_message(c, 1, "Saved.");
    EXPECT_EQ(c.message, "Press for help. Key F1.");
    EXPECT_EQ(c.help.entries.size(), 4u);
    EXPECT_EQ(c.help.rows[2][9].text, "Message 4 Mission message");
}

// The third cue has the kind of the first but no text and is left out, so the kind alone does not
// make a message. The cue's text class becomes the message kind.
TEST(MessageLog, TheTextMessagesOfAFramesCues) {
    Cockpit c;
    const std::vector<ResultCue> cues = {{.kind = 0, .text_class = 1, .text = "Won.", .voice = {}, .value = {}},
                                         {.kind = 1, .text_class = 0, .text = "", .voice = "v.wav", .value = {}},
                                         {.kind = 0, .text_class = 0, .text = "", .voice = "w.wav", .value = {}}};
    add_cue_messages(c, cues, 42);
    EXPECT_EQ(c.help.entries, (std::vector<std::pair<std::uint8_t, std::string>>{{1, "Won."}}));
    EXPECT_EQ(c.message_kind, 1);
    EXPECT_EQ(c.message_ms, 42.0);
}

struct TipCase {
    const char* file;
    std::vector<HelpRow> rows;
};

// A row gets the colour in force when its last text was added: text after the closing colour tag
// turns the whole row white, a break alone does not. Colour and spacing carry over to later rows.
// Numbers above 255 are capped, a malformed interleave keeps the old spacing, tag names are case
// sensitive, and unknown or unclosed tags vanish. Text left at the end still makes a row.
TEST(MissionTips, Tags) {
    const auto row = [](const char* text, std::uint32_t colour, float spacing) {
        return HelpRow{text, std::nullopt, colour, spacing};
    };
    const TipCase cases[] = {
        {"<<color=255,0,0>>red<<br>>still\r\n red<<br>>", {row("red", 0xFFFF0000, 1.0f), row("still red", 0xFFFF0000, 1.0f)}},
        {"<<color=255,0,0>>red<</color>><<br>>", {row("red", 0xFFFF0000, 1.0f)}},
        {"<<color=255,0,0>>red<</color>> white<<br>>", {row("red white", 0xFFFFFFFF, 1.0f)}},
        {"<<interleave=150>>a<<br>>b<<interleave=x>><<br>>c", {row("a", 0xFFFFFFFF, 1.5f), row("b", 0xFFFFFFFF, 1.5f),
                                                            row("c", 0xFFFFFFFF, 1.5f)}},
        {"<<color=300, +7,1>>a", {row("a", 0xFFFF0701, 1.0f)}},
        {"<<color=10,20>>a", {row("a", 0x00FF0A14, 1.0f)}},
        {"<<Color=1,2,3>>a<<unknown>><<br", {row("a", 0xFFFFFFFF, 1.0f)}},
        {"  <<br>> <<color=1,2,3>>", {row("No mission tips", 0xFFFFFF00, 1.0f)}},
        {"", {row("No mission tips", 0xFFFFFF00, 1.0f)}},
    };
    for (const TipCase& c : cases) EXPECT_EQ(parse_mission_tips(c.file), c.rows) << c.file;
}

// The old row must go: reading replaces the list and does not append to it.
TEST(MissionTips, AMissingFileGivesTheNoTipsRow) {
    std::vector<HelpRow> rows{{"old", std::nullopt, 0, 1}};
    read_mission_tips(rows, "/nonexistent/mission");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "No mission tips");
}

}  // namespace
}  // namespace halvore::world
