/*
 * Checks how a unit's task stack answers orders, sightings, damage and finished walks, and how
 * radar contacts and targets are picked. The task tests make a Behaviour from a seed, fill its
 * stack through assign_task, queue_task or a direct push, and pass step_task a TaskView whose
 * clock, position and sightings they change by hand. The back of the stack is the current task,
 * and a new Behaviour holds a lone Stop. The Behaviour carries tasks, interrupt time and patrol
 * loop from step to step, so the steps inside a test depend on their order. Randomly drawn values
 * are checked by their range, and two tests compare the result with a plain scan over the same
 * candidates.
 */
#include "sim/tasks.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "sim/targeting.hpp"

namespace halvore::sim {
namespace {

// A toy world: a 2,000-unit square map, walkable everywhere unless told otherwise.
TaskView toy_view(glm::vec3 at = {500, 500, 0}, double now = 1000) {
    // The callbacks are filled in so that a step can call them: there is no pasture, no building
    // sphere and no unit held. A test that needs another answer replaces the callback in its own
    // copy. The clock starts at 1000 unless given, which the expected times below build on.
    TaskView v;
    v.now_ms = now;
    v.position = at;
    v.bounds = {0, 0, 2000, 2000};
    v.armed = true;
    v.walkable = [](float, float) { return true; };
    v.current_pasture = [] { return std::optional<Pasture>{}; };
    v.building_sphere = [](std::int32_t) { return std::optional<BuildingSphere>{}; };
    v.holds_unit = [](std::int32_t) { return false; };
    return v;
}

// Robots made here share life, firepower and type word, so tests can tell them apart by place, id
// and side alone. A robot that is not hostile belongs to the own clan; there is no neutral one.
SeenObject robot(std::int32_t id, glm::vec3 at, bool hostile = true) {
    SeenObject o;
    o.id = id;
    o.position = at;
    o.radius = 5;
    o.type_word = 0x01008000;
    o.life = o.max_life = 100;
    o.firepower = 1;
    o.hostile = hostile;
    o.own_clan = !hostile;
    o.detected = true;
    return o;
}

// The last flag has the opposite sense to robot's: building(-4, at, true) calls robot with hostile
// false, which sets own_clan.
SeenObject building(std::int32_t id, glm::vec3 at, bool own) {
    SeenObject o = robot(id, at, !own);
    o.building = true;
    o.radius = 40;
    o.type_word = 0x80000010;
    return o;
}

// Reads the back of the stack, which must not be empty. If the current task is of another type,
// std::get throws and the test fails there. The reference points into the vector, so it must be
// fetched again after a step that pushes or removes tasks.
template <typename T>
const T& current(const Behaviour& b) {
    return std::get<T>(b.tasks.back());
}

// An order is a code, a number and a target, and the same code can lead to different tasks, or to
// none, depending on the target.
TEST(Tasks, OrdersBecomeTasks) {
    using namespace order_target;
    // Dereferences the result unchecked, so it may be used only with orders that do yield a task.
    const auto patrol = [](Order o) { return std::get<task::Patrol>(*task_from_order(o)); };
    // A number of 0 does not mean a radius of 0: for this building the patrol gets 30. A positive
    // number such as 90 is kept as it is.
    EXPECT_EQ(patrol({4, 0, LogicId{-7}}).guarded, Guarded{guarded::Building{-7}});
    EXPECT_EQ(patrol({4, 0, LogicId{-7}}).radius, 30);
    EXPECT_EQ(patrol({4, 0, LogicId{-7}}).speed, 1.0f);
    EXPECT_EQ(patrol({4, -1, LogicId{3}}).radius, 60);
    EXPECT_EQ(patrol({4, 90, Place{{1, 2, 3}}}).radius, 90);
    EXPECT_EQ(patrol({4, 90, Place{{1, 2, 3}}}).speed, 0.8f);
    // The follow distance is not simply copied: 25 stays 25, while 30 becomes 20.
    EXPECT_EQ(std::get<task::Follow>(*task_from_order({22, 25, LogicId{4}})).radius, 25);
    EXPECT_EQ(std::get<task::Follow>(*task_from_order({22, 30, LogicId{4}})).radius, 20);
    EXPECT_TRUE(std::get<task::Attack>(*task_from_order({3, 0, LogicId{9}})).ordered);
    // The variant is the position of the task type among the alternatives of Task, or nullopt
    // where the order gives no task. Reordering those alternatives changes the expected numbers.
    struct Case {
        Order order;
        std::optional<std::size_t> variant;
    };
    const Case cases[] = {
        {{2, 0, Any{}}, std::nullopt},        {{2, 0, Place{}}, 10},      {{3, 0, Any{}}, 0},
        {{4, 0, Any{}}, std::nullopt},        {{5, 0, Any{}}, 6},         {{6, 0, NotDefined{}}, 13},
        {{7, 0, Any{}}, std::nullopt},        {{7, 3, Placement{}}, 11},  {{9, 0, Any{}}, 7},
        {{17, 0, Any{}}, 0},                  {{19, 0, Any{}}, 2},        {{20, 0, Any{}}, 9},
        {{21, 0, Any{}}, 1},                  {{22, 0, Any{}}, 0},        {{24, 0, Any{}}, std::nullopt},
        {{24, 0, LogicId{-2}}, 12},           {{99, 0, Any{}}, 0},
    };
    // Comparing optionals lets one check cover both a missing task and a task of the wrong type;
    // the order's code names the failing row.
    for (const auto& c : cases) {
        const auto t = task_from_order(c.order);
        EXPECT_EQ(t ? std::optional(t->index()) : std::nullopt, c.variant) << c.order.code;
    }
    EXPECT_EQ(std::get<task::Search>(*task_from_order({5, 0, TypeMask{0x8000}})).search, Search{search::Capture{0x8000}});
}

// The last argument of queue_task picks the place: 0 replaces the whole stack, 1 replaces the
// bottom task, and 2 puts the new task on top as the current one.
TEST(Tasks, QueueModesAndFlags) {
    const Order go{2, 0, order_target::Place{{10, 10, 0}}};
    const Order stay{21, 0, order_target::Any{}};
    Behaviour b = new_behaviour(7);
    EXPECT_EQ(b.seed, 7u);
    b.tasks.push_back(task::Go{{1, 1, 0}, false});
    b.repair = true;
    b.camouflage = true;
    EXPECT_TRUE(queue_task(b, stay, 1));  // [Stop, Go] -> [StayGround, Go]: the flags stay
    EXPECT_TRUE(std::holds_alternative<task::StayGround>(b.tasks.front()));
    EXPECT_EQ(b.tasks.size(), 2u);
    EXPECT_TRUE(b.repair);
    Behaviour lone = new_behaviour(8);
    lone.camouflage = true;
    // With a single task the bottom is also the current one, so mode 1 changes what the unit is
    // doing and the flags go with it. In the stack above, the Go stayed current and kept them.
    queue_task(lone, stay, 1);  // [Stop] -> [StayGround]: now current, flags cleared
    EXPECT_EQ(lone.tasks.size(), 1u);
    EXPECT_FALSE(lone.camouflage);
    EXPECT_EQ(lone.camouflage_sent, false);
    // A code 2 order without a place gives no task. The call reports false and leaves the stack at
    // two, which is why the next push makes three.
    EXPECT_FALSE(queue_task(b, Order{2, 0, order_target::Any{}}, 2));
    EXPECT_TRUE(queue_task(b, go, 2));
    EXPECT_EQ(b.tasks.size(), 3u);
    // Waypoints are listed from the current task downwards, and the StayGround at the bottom adds
    // none.
    EXPECT_EQ(task_waypoints(b), (std::vector<glm::vec3>{{10, 10, 0}, {1, 1, 0}}));
    queue_task(b, stay, 0);
    EXPECT_EQ(b.tasks.size(), 1u);
    // Unlike queue_task, which refuses such an order, assign_task drops the old stack and leaves a
    // lone Stop.
    assign_task(b, Order{2, 0, order_target::Any{}});
    EXPECT_EQ(b.tasks, (std::vector<Task>{task::Stop{}}));
}

// A grazer with nothing to do turns its Stop into a Migrate in the first step, so the stack stays
// at one task.
TEST(Tasks, GrazersMigrate) {
    Behaviour b = new_behaviour(5);
    TaskView v = toy_view();
    v.grazer = true;
    v.current_pasture = [] { return std::optional<Pasture>{Pasture{{800, 800, 0}, 100, 300}}; };
    const TaskStep step = step_task(b, v);
    ASSERT_EQ(b.tasks.size(), 1u);
    const auto& m = current<task::Migrate>(b);
    EXPECT_TRUE(m.started);
    ASSERT_TRUE(m.pasture);
    // The bounds lie 60,000 and 180,000 ms above the view's clock of 1000.
    EXPECT_GE(m.long_ms, 61000);
    EXPECT_LT(m.long_ms, 181000);
    const auto* to = std::get_if<walk::To>(&step.walk);
    ASSERT_TRUE(to);
    // The pasture's centre is at 800 and its inner radius is 100. A draw of 0.1 is raised to 0.2
    // and gives 820, and a draw near 1 gives nearly 900.
    EXPECT_GE(to->point.x, 820);  // centre + inner * max(U, 0.2)
    EXPECT_LE(to->point.x, 900);
    EXPECT_FALSE(step.fire);
}

TEST(Tasks, AGoEndsInAPatrolOfItsGoal) {
    Behaviour b = new_behaviour(11);
    assign_task(b, Order{2, 0, order_target::Place{{600, 500, 0}}});
    // Puts a task below the Go, so that the size check after the arrival shows the patrol taking
    // the place of both rather than being laid on top.
    b.tasks.insert(b.tasks.begin(), task::Stop{});
    TaskView v = toy_view();
    const TaskStep first = step_task(b, v);
    EXPECT_EQ(first.walk, Walk{(walk::To{{600, 500, 0}, 1})});
    EXPECT_TRUE(first.pursuing);
    // The walk is reported done 10 units short of the goal. The patrol must still be centred on
    // the ordered point, not on where the unit stopped.
    v.walk_done = true;
    v.position = {590, 500, 0};
    v.now_ms = 5000;
    const TaskStep arrived = step_task(b, v);
    ASSERT_EQ(b.tasks.size(), 1u);
    const auto& p = current<task::Patrol>(b);
    EXPECT_EQ(p.guarded, (Guarded{guarded::Place{{600, 500, 0}}}));
    EXPECT_EQ(p.radius, 150);
    EXPECT_EQ(p.speed, 0.8f);
    // The patrol ran in the same step: a fresh loop of 15 to 19 points.
    EXPECT_GE(b.patrol_loop.size(), 15u);
    EXPECT_LE(b.patrol_loop.size(), 19u);
    const auto* to = std::get_if<walk::To>(&arrived.walk);
    ASSERT_TRUE(to);
    EXPECT_EQ(to->speed, 0.8f);
    EXPECT_EQ(to->point, b.patrol_loop[0]);
}

// The building is known here only through the sightings, as building_sphere answers nothing.
// Emptying the list is therefore enough to make it vanish.
TEST(Tasks, PatrolsOfABuildingRenewTheirLoop) {
    Behaviour b = new_behaviour(3);
    assign_task(b, Order{4, 0, order_target::LogicId{-4}});
    TaskView v = toy_view();
    v.seen = {building(-4, {700, 700, 0}, true)};
    step_task(b, v);
    EXPECT_GE(b.patrol_loop.size(), 3u);
    EXPECT_LE(b.patrol_loop.size(), 7u);
    // The renewal time is optional and is set once a loop has been laid, so it is read after the
    // first step. It falls one to two minutes after that step.
    const double renew = *current<task::Patrol>(b).next_loop_ms;
    EXPECT_GE(renew, v.now_ms + 60000);
    EXPECT_LT(renew, v.now_ms + 120000);
    // A finished walk moves the patrol to its next point. The 100 ms added are far less than the
    // earliest renewal, so the index advances in the same loop instead of starting over in a new
    // one.
    v.walk_done = true;
    v.now_ms += 100;
    step_task(b, v);
    EXPECT_EQ(current<task::Patrol>(b).index, 1u);
    v.seen.clear();  // the building is gone: the patrol finishes, Stop below
    step_task(b, v);
    EXPECT_EQ(b.tasks, (std::vector<Task>{task::Stop{}}));
}

// The reload goes from Walking to Docked when the walk is done, from Docked to Leaving when the
// unit is whole, and ends when the walk out is done. A life of 0.4 is low enough to start it from
// a Stop.
TEST(Tasks, RetreatToReloadAndLeave) {
    Behaviour b = new_behaviour(21);
    TaskView v = toy_view();
    v.life = 0.4f;
    // The second value is the cost and the sixth the id. The offers cost 50, 20 and 20, so the
    // choice falls between the last two and goes to the earlier, -11.
    DockOffer far{1, 50, false, {}, 1, -10, {900, 900, 0}, true, false};
    DockOffer near{1, 20, false, {}, 2, -11, {600, 600, 0}, true, false};
    DockOffer tied{1, 20, false, {}, 3, -12, {610, 600, 0}, true, false};
    v.docks = {far, near, tied};
    const TaskStep step = step_task(b, v);
    ASSERT_EQ(b.tasks.size(), 2u);
    EXPECT_EQ(step.walk, Walk{(walk::Inside{-11, {600, 600, 0}, 1})});  // least cost, first of equals
    EXPECT_GE(b.interrupt_ms, v.now_ms + 2000);
    // The dock is remembered as the offer's id together with its fifth value, here -11 and 2.
    EXPECT_EQ(current<task::Reload>(b).dock, (std::pair<std::int32_t, std::uint64_t>{-11, 2}));

    // Stays set for the remaining steps, so the life restored below is what lets the unit leave
    // the dock, and the walk out counts as done at once.
    v.walk_done = true;
    v.now_ms += 500;
    step_task(b, v);
    EXPECT_EQ(current<task::Reload>(b).state, Refit::Docked);
    v.life = 1;
    v.now_ms += 500;
    const TaskStep leaving = step_task(b, v);
    EXPECT_EQ(current<task::Reload>(b).state, Refit::Leaving);
    EXPECT_TRUE(std::holds_alternative<walk::To>(leaving.walk));
    v.now_ms += 500;
    step_task(b, v);  // walk_done: the reload finishes, Stop runs
    EXPECT_EQ(b.tasks, (std::vector<Task>{task::Stop{}}));

    // Docked for more than 10 s without being supplied: the dock is chosen again.
    Behaviour d = new_behaviour(2);
    // Docked since 0 with the clock at 10001, which is 1 ms past the limit of 10 s.
    d.tasks.push_back(task::Reload{std::pair{-11, std::uint64_t{2}}, Refit::Docked, 0});
    TaskView dv = toy_view({500, 500, 0}, 10001);
    dv.docks = {near};
    dv.life = 0.9f;
    // Puts the next free decision far into the future, so the change of state comes from the
    // reload itself and not from a new choice of task.
    d.interrupt_ms = 1e9;
    step_task(d, dv);
    EXPECT_EQ(current<task::Reload>(d).state, Refit::Walking);
    EXPECT_EQ(current<task::Reload>(d).since_ms, 10001);
}

// Routes to the service places are looked for only when a choice compares them: a reload choosing
// its place, or a unit that may leave its task for one.
TEST(Tasks, ServiceOffersArePricedOnlyForAChoice) {
    using Walking = std::pair<std::int32_t, std::uint64_t>;
    // A row sets the current task and the unit's condition at a clock of 1000. The since times are
    // measured against that: -9001 is 10,001 ms ago and -8000 is 9000 ms ago.
    struct Case {
        const char* what;
        Task task;
        float life, charge;
        bool low, grazer;
        double interrupt_ms;
        bool priced;
    };
    // An interrupt time equal to the clock already frees the unit, while one of 1001 does not. The
    // threshold depends on the task: a life of 0.4 is enough on patrol or when hunting enemies,
    // but a capture search is left at 0.2 and not at 0.4. A unit that already walks to its place
    // does not compare again, however badly hurt it is.
    const std::vector<Case> cases = {
        {"a reload with no place yet", task::Reload{}, 1, 1, false, false, 0, true},
        {"docked over 10 s", task::Reload{Walking{-11, 2}, Refit::Docked, -9001}, 1, 1, false, false, 0, true},
        {"docked under 10 s", task::Reload{Walking{-11, 2}, Refit::Docked, -8000}, 1, 1, false, false, 0, false},
        {"walking to its place", task::Reload{Walking{-11, 2}, Refit::Walking, 0}, 0.1f, 1, false, false, 0, false},
        {"hurt on patrol", task::Patrol{}, 0.4f, 1, false, false, 1000, true},
        {"low guns on patrol", task::Patrol{}, 1, 1, true, false, 0, true},
        {"hurt, not yet free to leave", task::Patrol{}, 0.4f, 1, false, false, 1001, false},
        {"whole on patrol", task::Patrol{}, 1, 0.5f, false, false, 0, false},
        {"hurt, staying on the ground", task::StayGround{}, 0.4f, 1, false, false, 0, false},
        {"hurt ranger", task::Patrol{}, 0.4f, 1, false, true, 0, false},
        {"hurt while searching", task::Search{search::Capture{}}, 0.4f, 0.4f, false, false, 0, false},
        {"badly hurt while searching", task::Search{search::Capture{}}, 0.2f, 1, false, false, 0, true},
        {"hurt while hunting enemies", task::Search{search::Enemies{}}, 0.4f, 1, false, false, 0, true},
    };
    for (const Case& c : cases) {
        Behaviour b = new_behaviour(3);
        // Lies above the initial Stop and is therefore the task that docks_priced judges. The view
        // holds no offers, so the answer cannot depend on them.
        b.tasks.push_back(c.task);
        b.interrupt_ms = c.interrupt_ms;
        TaskView v = toy_view();
        v.life = c.life;
        v.charge = c.charge;
        v.guns_low = c.low;
        v.grazer = c.grazer;
        EXPECT_EQ(docks_priced(b, v), c.priced) << c.what;
    }
}

// An attack the unit starts by itself is laid above its task and tied to the place where it stood
// at that moment.
TEST(Tasks, EngagementAndTheLeash) {
    Behaviour b = new_behaviour(9);
    TaskView v = toy_view();
    // Two equally threatening enemies: the first is taken; a building never is.
    v.seen = {building(-1, {520, 500, 0}, false), robot(4, {560, 500, 0}), robot(5, {440, 500, 0})};
    // Both robots are 60 units away, so their order in the list decides. The building is nearer,
    // at 20, and is passed over.
    step_task(b, v);
    ASSERT_EQ(b.tasks.size(), 2u);
    const auto& a = current<task::Attack>(b);
    EXPECT_EQ(a.target, 4);
    EXPECT_FALSE(a.ordered);
    // The leash is anchored at the unit's own place, not at the target's, and is 1000 long.
    EXPECT_EQ(a.limit, (Limit{anchor::Place{{500, 500, 0}}, 1000, std::nullopt}));
    // Beyond the leash the attack ends after the step's result.
    v.position = {1600, 500, 0};
    // At x = 1600 the unit is 1100 from the anchor at 500. The target is only 50 away, so the
    // distance from the anchor ends the attack, not a lost target.
    v.now_ms += 10;
    v.seen = {robot(4, {1650, 500, 0})};
    const TaskStep step = step_task(b, v);
    EXPECT_EQ(b.tasks, (std::vector<Task>{task::Stop{}}));
    EXPECT_EQ(step.fire, 4);
}

TEST(Tasks, AttackersAreAnswered) {
    Behaviour b = new_behaviour(13);
    TaskView v = toy_view();
    v.seen = {robot(8, {600, 500, 0}), robot(9, {520, 500, 0}, false)};
    respond_to_attack(b, 9, v);  // an own-clan attacker: no attack, but the interrupt is spent
    EXPECT_EQ(b.tasks.size(), 1u);
    EXPECT_GT(b.interrupt_ms, v.now_ms);
    // Being exactly at the interrupt time is enough for the unit to respond again.
    v.now_ms = b.interrupt_ms;
    // Damage can also be reported through this field. The next step answers it and clears it, so
    // one hit is not answered twice.
    b.hurt_by = 8;
    step_task(b, v);
    EXPECT_EQ(current<task::Attack>(b).target, 8);
    EXPECT_FALSE(b.hurt_by);
    // An emplacement ignores the attacker before the interrupt is touched: its time stays at 0,
    // where the mobile unit above had its interrupt spent.
    TaskView e = v;
    e.emplacement = true;
    Behaviour emplacement = new_behaviour(1);
    respond_to_attack(emplacement, 8, e);
    EXPECT_EQ(emplacement.tasks.size(), 1u);
    EXPECT_EQ(emplacement.interrupt_ms, 0);
}

// Limits how many finished tasks one step works through, so a tall stack of dead targets cannot
// hold up the step.
TEST(Tasks, FourFinishedTasksGiveClear) {
    Behaviour b = new_behaviour(4);
    // Targets 100 to 104 are not among the sightings, so these attacks finish as soon as they run.
    // Together with the Stop there are six tasks; four are removed and two remain. The fire target
    // is still chosen, although no task gave a walk.
    for (int i = 0; i < 5; ++i) b.tasks.push_back(task::Attack{100 + i, false, 0, std::nullopt, true});
    TaskView v = toy_view();
    v.seen = {robot(3, {510, 500, 0})};
    v.emplacement = true;  // no thinking: only the task loop
    const TaskStep step = step_task(b, v);
    EXPECT_EQ(step.walk, Walk{walk::Clear{}});
    EXPECT_EQ(b.tasks.size(), 2u);
    EXPECT_EQ(step.fire, 3);
}

TEST(Tasks, NothingWalkableStillEndsTheStep) {
    Behaviour b = new_behaviour(17);
    assign_task(b, Order{5, 0, order_target::Any{}});
    TaskView v = toy_view();
    // With no point accepted, a search for a random walkable place must give up after a number of
    // tries, or the step would not return. What happens then depends on the task: the search walks
    // to where it stands, the leave finishes, and the patrol takes a point anyway.
    v.walkable = [](float, float) { return false; };
    const TaskStep step = step_task(b, v);
    EXPECT_EQ(step.walk, Walk{(walk::To{v.position, 1})});
    assign_task(b, Order{20, 0, order_target::Any{}});  // a leave with nowhere to go finishes
    step_task(b, v);
    EXPECT_EQ(b.tasks, (std::vector<Task>{task::Stop{}}));
    assign_task(b, Order{4, 40, order_target::Place{{500, 500, 0}}});  // the 350th point is taken regardless
    step_task(b, v);
    EXPECT_GE(b.patrol_loop.size(), 15u);
}

TEST(Tasks, SameSeedSameTrace) {
    const auto trace = [] {
        // The unsigned product wraps around, which is well defined in C++, so the seed is the same
        // in both runs.
        Behaviour b = new_behaviour(0x9E3779B1u * 5);
        std::vector<std::string> out;
        TaskView v = toy_view();
        v.seen = {robot(4, {900, 900, 0}), building(-3, {300, 300, 0}, false)};
        assign_task(b, Order{5, 0, order_target::Any{}});
        for (int step = 0; step < 600; ++step) {
            // The time is computed from the step number instead of being added up, so rounding
            // errors do not gather over the ten simulated seconds.
            v.now_ms = 1000 + step * 1000.0 / 60;
            v.walk_done = step % 37 == 0;
            const TaskStep s = step_task(b, v);
            // The seed is part of the line, so a run that drew a different count of random numbers
            // shows up even while its stack and walk still look the same.
            out.push_back(std::to_string(b.tasks.size()) + ":" + std::to_string(b.tasks.back().index()) + ":" +
                          std::to_string(s.walk.index()) + ":" + std::to_string(s.fire.value_or(-1)) + ":" +
                          std::to_string(b.seed));
        }
        return out;
    };
    // The two calls share no state, since each builds its own Behaviour and view.
    EXPECT_EQ(trace(), trace());
}

TEST(Tasks, OrderModes) {
    const PickedObject nothing{0, 0, false, 2};
    const PickedObject foreign{42, 0x01008000, true, 0};
    const PickedObject special{43, 0x80000200, true, 0};
    const PickedObject own{44, 0, false, 1};
    EXPECT_FALSE(order_allowed(4, nothing, true));
    EXPECT_EQ(order_for_mode(4, 0, nothing), std::nullopt);
    EXPECT_TRUE(order_allowed(4, foreign, false));
    EXPECT_EQ(order_for_mode(4, 0, foreign), (Order{3, 0, order_target::LogicId{42}}));
    EXPECT_FALSE(order_allowed(5, foreign, true));
    // The same object and mode are judged differently by the last argument, and the foreign object
    // above fails even with it set.
    EXPECT_TRUE(order_allowed(5, special, true));
    EXPECT_FALSE(order_allowed(5, special, false));
    EXPECT_FALSE(order_allowed(5, own, true));
    EXPECT_FALSE(order_allowed(2, own, false));
    EXPECT_TRUE(order_allowed(2, own, true));
    EXPECT_FALSE(order_allowed(7, foreign, true));
    // The target is the second argument, 12, and not the id 44 of the picked object.
    EXPECT_EQ(order_for_mode(1, 12, own), (Order{22, 50, order_target::LogicId{12}}));
    EXPECT_EQ(order_for_mode(2, 0, own), (Order{5, 0, order_target::TypeMask{0x8017365E}}));
    // Mode 5 was refused for this object above, yet an order is still built. The conversion does
    // not repeat the check, so a caller has to ask order_allowed first.
    EXPECT_EQ(order_for_mode(5, 0, foreign), (Order{5, 0, order_target::LogicId{42}}));
    EXPECT_EQ(order_for_mode(6, 0, own), (Order{8, 0, order_target::NotDefined{}}));
    EXPECT_EQ(order_for_mode(9, 0, own), std::nullopt);
}

// A candidate is heard when its signature, weighted by the sensitivity, is loud enough for its
// distance. Candidate 0 gives 2 * 0.5 = 1, just enough at level 1, while candidate 1 has the same
// signature but is 99 away and is missed.
TEST(Targeting, RadarPerception) {
    Radar radar;
    radar.range = 100;
    radar.sensitivity = {2, 0, 0};
    radar.level = 1;
    const std::vector<TargetCandidate> c{{{0, 0, 0}, {0.5f, 0, 0}}, {{99, 0, 0}, {0.5f, 0, 0}},
                                         {{100, 0, 0}, {9, 9, 9}}, {{10, 0, 0}, {9, 9, 9}, false}};
    EXPECT_TRUE(radar_sees(radar, {0, 0, 0}, c, 0));  // product exactly 1
    EXPECT_FALSE(radar_sees(radar, {0, 0, 0}, c, 1));
    EXPECT_FALSE(radar_sees(radar, {0, 0, 0}, c, 2));  // at the range
    EXPECT_FALSE(radar_sees(radar, {0, 0, 0}, c, 3));  // not alive
    // Leaves out the listener itself, which radar_sees would have reported.
    EXPECT_FALSE(radar_sees_other(0, radar, {0, 0, 0}, c, 0));
    radar.period_ms = 500;
    // Sets the next refresh one period ahead: 1000 + 500 = 1500.
    refresh_radar(radar, 1000, {0, 0, 0}, c, std::nullopt);
    EXPECT_EQ(radar.contacts, std::vector<std::uint64_t>{0});
    EXPECT_EQ(radar.next_ms, 1500);
    // A listener's list leaves the listener out; from x = 50, at a level of 4, the other two live
    // candidates are within range and loud enough.
    std::vector<std::uint64_t> heard{7};
    radar.level = 4;
    radar_contacts_into(radar, {50, 0, 0}, c, 0, heard);
    EXPECT_EQ(heard, (std::vector<std::uint64_t>{1, 2}));
    // A broken radar loses the contacts it already had, even though the clock is still before the
    // next refresh time.
    radar.broken = true;
    refresh_radar(radar, 1000, {0, 0, 0}, c, std::nullopt);
    EXPECT_TRUE(radar.contacts.empty());
    radar_contacts_into(radar, {50, 0, 0}, c, std::nullopt, heard);
    EXPECT_TRUE(heard.empty());
}

// Many candidates go eight at a time: each answer is still radar_sees's, the listener left out
// wherever it stands, the last few taken one by one.
TEST(Targeting, RadarContactsOverManyCandidates) {
    Radar radar;
    radar.range = 60;
    radar.sensitivity = {1.5f, 0.25f, 3};
    radar.level = 2;
    // Also more candidates than a run of the contacts' buffer: the first 29 over again.
    std::vector<TargetCandidate> c(29);
    for (std::size_t i = 0; i < c.size(); ++i) {
        const float k = static_cast<float>(i);
        c[i].position = {k * 2.5f, k * -1.5f, (i % 3) * 4.0f};
        c[i].signature = {(i % 4) * 0.1f, (i % 5) * 0.9f, (i % 7) * 0.05f};
        c[i].alive = i % 6 != 5;
        c[i].hostile = i % 2 == 0;
    }
    // Comparisons with a NaN are false and an infinite signature is louder than any level, so
    // grouped and single evaluation could easily part here. Copies of both candidates recur
    // throughout the longer list.
    c[9].position.x = std::numeric_limits<float>::quiet_NaN();
    c[10].signature[2] = std::numeric_limits<float>::infinity();
    for (const std::size_t size : {29, 600}) {
        // Passing push_back an element of the same vector is allowed even when it reallocates. The
        // size only grows, so the second round adds to the first 29.
        for (std::size_t i = c.size(); i < size; ++i) c.push_back(c[i % 29]);
        // 300 lies outside the short list and 1000 outside both. A listener that is not in the
        // list must leave nobody out.
        for (const std::uint64_t own : {3, 12, 27, 300, 1000}) {
            for (const auto asker : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{own}}) {
                std::vector<std::uint64_t> expected;
                // An empty optional compares unequal to every index, so without an asker no
                // candidate is left out.
                for (std::uint64_t i = 0; i < c.size(); ++i)
                    if (i != asker && radar_sees(radar, {1, 2, 3}, c, i)) expected.push_back(i);
                // Starts with a stale entry that must be gone afterwards, as the output is
                // replaced and not added to.
                std::vector<std::uint64_t> heard{99};
                radar_contacts_into(radar, {1, 2, 3}, c, asker, heard);
                EXPECT_EQ(heard, expected) << size << " " << own;
                // Keeps the comparison from passing on empty or nearly empty lists.
                EXPECT_GT(expected.size(), size / 8);
            }
        }
    }
}

// The calls share one Targets, so the target left by one call is what the next may keep. Candidate
// 3 is neither hostile nor of the own clan, and candidate 4 is nearest but excluded.
TEST(Targeting, ChooseTarget) {
    std::vector<TargetCandidate> c(5);
    c[0].position = {50, 0, 0};
    c[0].own_clan = true;
    c[1].position = {80, 0, 0};
    c[1].hostile = true;
    c[2].position = {0, 80, 0};
    c[2].hostile = true;
    c[3].position = {10, 0, 0};
    c[4].position = {5, 0, 0};
    c[4].excluded = true;
    Targets t;
    const std::vector<std::uint64_t> all{0, 1, 2, 3, 4};
    auto r = choose_target(t, {0, 0, 0}, 100, all, c);
    EXPECT_EQ(t.current, 1u);  // hostiles first; equally near: the earlier
    EXPECT_TRUE(r.changed && r.hostiles_appeared);
    EXPECT_EQ(t.listed, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    r = choose_target(t, {0, 0, 0}, 100, all, c);
    EXPECT_FALSE(r.changed || r.hostiles_appeared);
    // From x = 20 the current target at x = 80 is exactly 60 away.
    r = choose_target(t, {20, 0, 0}, 60, all, c);  // exactly at the range: kept
    EXPECT_FALSE(r.changed);
    // Candidate 1 is now about 85 away, beyond 81, while candidate 2 is 50 away.
    r = choose_target(t, {0, 30, 0}, 81, all, c);  // beyond the range: replaced by the other hostile
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(t.current, 2u);
    // The current target 2 is missing from the list but is kept, as it is within range. The empty
    // list further down drops it.
    r = choose_target(t, {0, 0, 0}, 100, std::vector<std::uint64_t>{0, 3}, c);
    EXPECT_FALSE(r.changed);  // still valid and something is listed
    r = choose_target(t, {0, 0, 0}, 100, {}, c);
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(t.current);
    // Candidate 3 is nearer, at 10 against 50, but does not belong to the own clan.
    r = choose_target(t, {0, 0, 0}, 100, std::vector<std::uint64_t>{0, 3}, c);
    EXPECT_EQ(t.current, 0u);  // no hostiles: the nearest own-clan candidate
    // The candidate with the NaN comes first in the next list, so taking the first entry as the
    // best so far would go wrong. The 9 is the answer when nothing fits, as with the hostile
    // search, where neither candidate is hostile.
    c[3].position.x = NAN;
    EXPECT_EQ(nearest_candidate(std::vector<std::uint64_t>{3, 0}, 9, c, {0, 0, 0}), 0u);
    EXPECT_EQ(nearest_hostile_candidate(std::vector<std::uint64_t>{0, 3}, 9, c, {0, 0, 0}), 9u);
}

// Shared rows with no function for the detected ones: nothing is detected, either way asked.
TEST(Tasks, SharedRowsWithoutDetectedRowsDetectNothing) {
    // Both rows say detected, so the empty result must come from the missing function and not from
    // the rows.
    const std::vector<SeenObject> rows{robot(1, {10, 0, 0}), robot(2, {20, 0, 0})};
    const std::vector<SeenObjects::ById> by_id{{1, 0}, {2, 1}};
    const SeenObjects enemies_first(rows, by_id, 7, SeenObjects::DetectedRows{});
    std::size_t enemies = 0;
    enemies_first.each_detected_enemy([&](const SeenObject&) { ++enemies; });
    EXPECT_EQ(enemies, 0u);
    // A second object on the same rows, asked for its list first, so that neither way of asking
    // depends on the other having run before.
    const SeenObjects list_first(rows, by_id, 7, SeenObjects::DetectedRows{});
    for (const SeenObject& o : list_first.list()) EXPECT_FALSE(o.detected) << o.id;
    list_first.each_detected_enemy([&](const SeenObject&) { ++enemies; });
    EXPECT_EQ(enemies, 0u);
}

// The fire target of the nearest mode over crowds of every size: the first of the nearest
// detected enemies within 500, past equal distances, far ones, friends, buildings, the undetected
// and a place that is not a number.
TEST(Tasks, TheNearestFireTargetIsTheFirstOfTheNearest) {
    const glm::vec3 at{500, 500, 10};
    std::vector<SeenObject> all;
    for (std::int32_t k = 0; k < 45; ++k) {
        // Steps repeat after 23, and as 23 is odd the side flips: k = 1 and k = 24 both give step
        // 14 and a distance along x of 441, one to the left and one to the right. From step 16 on
        // that distance is 503 or more, beyond the range.
        const std::int32_t step = (k * 37) % 23;
        const float a = static_cast<float>(step) * 31.0f + 7.0f;
        // k and k + 23 stand mirrored, at the same distance to the bit.
        const float side = k % 2 == 0 ? a : -a;
        SeenObject o = k % 7 == 3 ? building(k + 1, {at.x + side, at.y + 3, 0}, false)
                                  : robot(k + 1, {at.x + side, at.y + 3, at.z + static_cast<float>(step % 3)}, k % 5 != 4);
        o.detected = k % 11 != 6;
        // Without the NaN this robot would be a detected enemy at an x distance of 131, well
        // within range.
        if (k == 20) o.position.y = std::numeric_limits<float>::quiet_NaN();
        all.push_back(o);
    }
    // Begins with an empty crowd, for which no target is expected, and goes up to all 45.
    for (std::size_t n = 0; n <= all.size(); ++n) {
        TaskView v = toy_view(at);
        v.seen = SeenObjects(std::vector<SeenObject>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
        std::optional<std::int32_t> expected;
        float best = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const SeenObject& o = all[k];
            if (!o.detected || !SeenObjects::enemy(o)) continue;
            const glm::vec3 d = o.position - at;
            const float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The strict comparison keeps the earlier of two equal distances. A NaN distance fails
            // the range test and is skipped, and the check on expected is needed because best
            // starts at 0.
            if (r <= 500 && (!expected || r < best)) {
                expected = o.id;
                best = r;
            }
        }
        EXPECT_EQ(pick_fire_target(fire_mode::Nearest{}, v), expected) << n;
    }
}

}  // namespace
}  // namespace halvore::sim
