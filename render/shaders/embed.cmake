# Writes OUT: a C++ source that holds every .wgsl file of SOURCES as a string, found by file name
# through halvore::render::embedded_shader. Run at build time, so a changed shader rebuilds.
set(body "")
set(table "")
foreach(source ${SOURCES})
  get_filename_component(name ${source} NAME)
  file(READ ${source} text)
  string(MAKE_C_IDENTIFIER ${name} id)
  string(APPEND body "constexpr std::string_view ${id} = R\"halvore_wgsl(${text})halvore_wgsl\";\n")
  string(APPEND table "    {\"${name}\", ${id}},\n")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from render/shaders/*.wgsl; do not edit.\n#include \"render/shaders.hpp\"\n\n#include <array>\n#include <utility>\n\nnamespace halvore::render {\nnamespace {\n${body}\nconstexpr std::pair<std::string_view, std::string_view> kShaders[] = {\n${table}};\n}  // namespace\n\nstd::optional<std::string_view> embedded_shader(std::string_view name) {\n    for (const auto& [file, text] : kShaders)\n        if (file == name) return text;\n    return std::nullopt;\n}\n\n}  // namespace halvore::render\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
