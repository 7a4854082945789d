/*
 * Turns the state of a briefing into quads and text runs in normalised device coordinates, where x
 * and y run from -1 to 1 and y points up. briefing_overlay_input gathers what is needed, then
 * build_briefing_text_overlay lays it out on a screen 480 units high. The quads and the title are
 * made first, so each reason for having no subtitles can simply return what is there.
 */
#include "world/shell/briefing_overlay.hpp"

#include <algorithm>
#include <cmath>

namespace halvore::world {
namespace {

constexpr std::array<float, 4> kGrey{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
constexpr std::array<float, 4> kOpaque{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

BriefingOverlayInput briefing_overlay_input(const sim::BriefingState& state, std::string title,
                                            const formats::TextTable* texts, bool subtitles) {
    return {.fade = state.fade, .title = std::move(title), .texts = texts, .shown = sim::current_briefing_text(state),
            .subtitles = subtitles};
}

BriefingOverlay build_briefing_text_overlay(const BriefingOverlayInput& briefing, float width, float height,
                                            bool stretch, const platform::BitmapFont& font) {
    // The negated form turns away NaN sizes as well as zero and negative ones.
    if (!(width > 0.0f && height > 0.0f)) return {};
    const float s = height / 480.0f;
    // Stretched, 640 units span the width whatever its shape; otherwise a unit is as wide as it is
    // high, so 1280 x 720 shows about 853 units across.
    const float u = stretch ? width / 640.0f : s;
    const auto ndc = [&](float x, float y) -> std::array<float, 2> {
        return {2.0f * x * u / width - 1.0f, 1.0f - 2.0f * y * s / height};
    };
    BriefingOverlay overlay;
    // NaN counts as no fade.
    const double fade = std::isnan(briefing.fade) ? 0.0 : std::clamp(briefing.fade, 0.0, 1.0);
    // Rounds to a step of 1/255: a fade of 0.5 gives 128/255.
    const float dark = static_cast<float>(std::round(fade * 255.0) / 255.0);
    overlay.quads.push_back({.colour = {0.0f, 0.0f, 0.0f, dark}, .corner_a = {-1.0f, -1.0f}, .corner_b = {1.0f, 1.0f}});
    // 75 of 480 units gives 0.6875 at any height; its negative is the lower band's edge.
    const float band = 1.0f - 2.0f * 75.0f * s / height;
    overlay.quads.push_back({.colour = kOpaque, .corner_a = {-1.0f, 1.0f}, .corner_b = {1.0f, band}});
    overlay.quads.push_back({.colour = kOpaque, .corner_a = {-1.0f, -band}, .corner_b = {1.0f, -1.0f}});

    overlay.title_runs.push_back({.text = briefing.title, .wrap = std::nullopt, .anchor = ndc(20.0f, 20.0f),
                                  .colour = kGrey, .scale = s, .align = platform::TextAlign::Left});

    if (!briefing.shown || briefing.shown->empty() || !briefing.texts || !briefing.subtitles) return overlay;
    const auto text = formats::lookup_text(*briefing.texts, *briefing.shown);
    if (!text || text->empty()) return overlay;
    // Wrapping is done at scale 1, so the limit is in units, not pixels: 1280 x 720 unstretched
    // gives 0.98 * 1280 / 1.5, about 836.
    const platform::TextRun wrapping{.text = std::string(*text), .wrap = 0.98f * width / u, .anchor = {}, .colour = {},
                                     .scale = 1.0f, .align = platform::TextAlign::Left};
    const float pitch = std::round(font.line_height);
    const auto lines = platform::wrap_text_lines(font, wrapping);
    for (std::size_t i = 0; i < lines.size(); ++i)
        overlay.subtitle_runs.push_back({.text = lines[i], .wrap = std::nullopt,
                                         .anchor = ndc(10.0f, 410.0f + static_cast<float>(i) * pitch), .colour = kGrey,
                                         .scale = s, .align = platform::TextAlign::Left});
    return overlay;
}

}  // namespace halvore::world
