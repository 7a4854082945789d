/*
 * Turns problems into sentences for the player and holds them in one process-wide queue behind a
 * mutex. Most callers arrive through a function that logs the detailed fault and then passes a
 * friendlier sentence to post_notice, which drops repeats. Reading the queue does not empty it:
 * take_notices_text gives the same text again until clear_notices is called.
 */
#include "formats/notices.hpp"

#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"

namespace halvore::formats {

namespace {

struct NoticeQueue {
    std::mutex mutex;
    std::vector<std::string> texts;
};

// Never destroyed, like the log: any thread may post until the process ends.
NoticeQueue& queue() {
    static NoticeQueue* q = new NoticeQueue;
    return *q;
}

}  // namespace

void post_notice(std::string text) {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    // The search and the push share one lock, so two threads posting the same text cannot both add
    // it. Only identical text counts as a repeat.
    for (const auto& queued : q.texts)
        if (queued == text) return;
    q.texts.push_back(std::move(text));
}

void clear_notices() {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    q.texts.clear();
}

std::optional<std::string> take_notices_text() {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    if (q.texts.empty()) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < q.texts.size(); ++i) {
        if (i) out += '\n';
        out += q.texts[i];
    }
    return out;
}

std::string period_terminated(std::string_view text) {
    // Trimming comes first so that "disk full. " is seen to end in a period already. "disk full"
    // becomes "disk full.", and an empty text becomes a lone ".".
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.ends_with('.')) return std::string(trimmed);
    return fmt::format("{}.", trimmed);
}

void notice_mission_not_started(std::string_view mission, const platform::Error& error) {
    const std::string full = error.one_line();
    log_fault(fmt::format("cannot start {}: {}", mission, full));
    // The full error is period-terminated so that one ending in "." does not get two.
    post_notice(fmt::format("The mission cannot be started: {} {}", period_terminated(full), kStoreHint));
}

// Logs as well as building the text, so a caller that shows the result itself needs no log line of
// its own, and notice_load_failed adds none.
std::string save_load_failed_text(std::uint64_t slot, const platform::Error& error,
                                  std::optional<std::string_view> save_error_text) {
    const std::string full = error.one_line();
    log_fault(fmt::format("cannot load the save in slot {}: {}", slot, full));
    // Replaces the whole sentence, prefix included; the full error is then found only in the log.
    if (save_error_text) return std::string(*save_error_text);
    return fmt::format("The saved game cannot be loaded: {}", period_terminated(full));
}

void notice_load_failed(std::uint64_t slot, const platform::Error& error,
                        std::optional<std::string_view> save_error_text) {
    post_notice(save_load_failed_text(slot, error, save_error_text));
}

void notice_cannot_write(std::string_view error_text) {
    const auto folder = user_folder();
    // Without a known user folder the sentence still reads properly with the fallback phrase.
    const std::string where = folder ? redact_text(platform::path_display(*folder)) : std::string("your own folder");
    post_notice(fmt::format("Nothing can be written to {}, so your settings and the missions you win are forgotten "
                            "when you close the game. ({})",
                            where, redact_text(error_text)));
}

void notice_setting_not_kept(std::string_view what, const platform::Error& error) {
    const std::string full = error.one_line();
    log_fault(fmt::format("cannot keep {}: {}", what, full));
    // The notice leaves out which setting failed, so several settings failing with the same error
    // queue one notice while each gets its own log line.
    notice_cannot_write(full);
}

void notice_no_sound(std::string_view error_text) {
    log_fault(fmt::format("no sound: {}", error_text));
    post_notice(fmt::format("There is no sound: {} It is tried again when a mission starts.",
                            period_terminated(error_text)));
}

void notice_no_sound_bank(std::string_view error_text) {
    log_fault(fmt::format("no sound: {}", error_text));
    post_notice(fmt::format("There is no sound: {} {}", period_terminated(error_text), kStoreHint));
}

void notice_game_not_whole(const std::filesystem::path& game_folder) {
    const auto problems = check_game_data_files(game_folder);
    // No problems means neither a log line nor a notice.
    if (problems.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (i) list += ", ";
        list += problems[i];
    }
    log_fault(fmt::format("the game is not whole: {}", list));
    post_notice(fmt::format("The game is not whole: {}. {}", list, kStoreHint));
}

std::string notice_save_not_kept(const platform::Error& error) {
    const std::string full = error.one_line();
    log_fault(fmt::format("cannot save the game: {}", full));
    post_notice(fmt::format("A game you saved was not kept, and what was in its slot before is still there: {}",
                            period_terminated(redact_text(full))));
    // The queued notice carries the full error, while the returned text is just the last entry of
    // its chain, or "." when the chain is empty.
    return period_terminated(error.chain().empty() ? std::string() : error.chain().back());
}

}  // namespace halvore::formats
