#pragma once
// The research centres at work: the step that advances each centre's first project, the
// announcements of the player's finished projects, and the cockpit's operations on the player's
// centres.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace halvore::world {

struct Play;

// One research step: new centres registered, then every centre whose building lives and whose
// site's takt is due works on its first order with the site's rates; ore delivered to the building
// beyond what the step can use is lost.
void research_tick(Play& play, double now_ms);
// Orders the player's clan has finished are taken off its centres and announced, one message (and
// voice) each.
void research_complete(Play& play);

// The cockpit's operations on the player's centres. queue_research puts the item on the least busy
// centre that is not being built; false when it is researched, queued already, or no centre can
// take it.
bool queue_research(Play& play, std::uint64_t item);
void unqueue_research(Play& play, std::uint64_t item);
bool research_queued(const Play& play, std::uint64_t item);
void clear_player_research(Play& play);

// The centres among `range` whose building is the player clan's and alive, in order.
std::vector<std::size_t> collect_player_research_sites(const Play& play, std::span<const std::size_t> range);
// Among `candidates`, the centre with the fewest orders whose building is not being built, starting
// from (`best` orders, centre `index`); the earlier keeps a tie. (orders count, centre index).
std::pair<std::size_t, std::size_t> least_busy_centre(const Play& play, std::span<const std::size_t> candidates,
                                                      std::size_t best, std::size_t index);


}  // namespace halvore::world
