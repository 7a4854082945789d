// The mission-script target: scripts are code from the game folder or a saved game, so the
// interpreter must run whatever a file holds. The first byte picks the input: formula texts over a
// fixed set of variables (parsed, evaluated and copied), or a compiled script read by its reader
// and run handler by handler against a host that answers and writes its arguments.
#include <algorithm>
#include <string>
#include <string_view>

#include "formats/scr.hpp"
#include "sim/script.hpp"
#include "tests/support/script_writer.hpp"
#include "tools/fuzz/readers.hpp"

namespace halvore::fuzz {
namespace {

namespace scr = halvore::formats;

const std::vector<std::string>& variable_names() {
    static const std::vector<std::string> names{"a", "b", "nWave", "fTimer", "TRUE"};
    return names;
}

std::vector<scr::ScriptDeclaration> declarations() {
    return {{"VAR", "int", "a", "3"},
            {"VAR", "float", "b", "-2.5"},
            {"VAR", "DWORD", "nWave", "0xFFFFFFFF"},
            {"VAR", "BOOL", "fTimer", "1"},
            {"VAR", "float", "TRUE", "nan"}};
}

// Answers from the input's own bytes and writes its arguments, so host calls reach every store.
class EchoHost : public sim::ScriptHost {
public:
    std::int32_t call_host(std::uint32_t function, sim::HostArgs& args) override {
        for (std::size_t i = 0; i < args.count(); ++i) {
            if ((function + i) % 2) args.set_arg(i, function * 2654435761u);
            else args.set_arg_float(i, args.arg_float(i) * 1.5f);
            (void)args.arg_int(i);
        }
        return static_cast<std::int32_t>(function ^ 0x5bd1e995u);
    }
};

bool run_formulas(std::string_view text) {
    const auto decls = declarations();
    const auto typed = sim::new_interpreter({}, {}, decls);
    if (!typed) return false;
    const std::vector<sim::Var>& vars = typed->vars;
    bool any = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (const auto e = sim::parse_formula(text.substr(start, end - start), variable_names())) {
            (void)sim::eval_expr(*e, vars);
            const sim::Expr copy = *e;
            (void)(copy == *e);
            any = true;
        }
        start = end + 1;
    }
    return any;
}

bool run_script(Input bytes) {
    auto script = scr::read_compiled_script(bytes, "fuzz.scr");
    if (!script) return false;
    const std::vector<std::string> formulas{"a+b*nWave", "A fTimer ^ b", "!a&b|nWave/0"};
    const auto decls = declarations();
    auto in = sim::new_interpreter(std::move(*script), formulas, decls);
    if (!in) return false;
    EchoHost host;
    // Every handler once and one index past them, each run with a small node limit: a looping
    // script ends as it would at the game's limit, only sooner (this build is unoptimised).
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(in->script.handlers.size(), 8));
    for (std::uint32_t h = 0; h <= count; ++h) sim::run_handler(*in, h, host, 2000);
    return true;
}

}  // namespace

bool read_script(Input input) {
    if (input.empty()) return false;
    const Input rest = input.subspan(1);
    if (input[0] % 2 == 0) return run_formulas(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    return run_script(rest);
}

Seeds script_seeds() {
    const std::string formulas = "\x00(a+1)*-2\nN b ^ 2 & nWave\nA(fTimer - .5) | TRUE\n1/0";
    Seeds seeds{std::vector<std::uint8_t>(formulas.begin(), formulas.end())};
    // Init: compare a < b, call host 3 into a, pop, a formula into b, jump back while a < b.
    const std::uint32_t none = 0xFFFFFFFF;
    std::vector<test::ScrFixtureHandler> handlers{
        {"Init",
         {{{none, none, none, 0}, 0, {0, 1}, 0},
          {{3, 0, none, static_cast<std::uint32_t>(-1)}, 0, {0, 1}, 0},
          {{none, none, none, 1}, 0, {}, 0},
          {{none, 1, none, static_cast<std::uint32_t>(-1)}, 0, {}, 0},
          {{none, none, none, 3}, 0, {0}, 0}}},
        {"Takt", {{{none, 2, 0x40A00000, 6}, 0, {}, 0}, {{none, none, none, 4}, 0, {0}, 0}}},
    };
    auto script = test::write_compiled_script(handlers);
    script.insert(script.begin(), 1);
    seeds.push_back(std::move(script));
    return seeds;
}

}  // namespace halvore::fuzz
