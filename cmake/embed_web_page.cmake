# Writes OUTPUT, a C++ source defining player::built_web_page() from PAGE, the page `make web`
# builds as committed in web/built/, so that --export NAME.html needs no WebAssembly compiler.
file(READ "${PAGE}" page)
string(FIND "${page}" ")page\"" delimiter)
if(NOT delimiter EQUAL -1)
  message(FATAL_ERROR "${PAGE} holds ')page\"', which ends the raw string it is embedded in")
endif()
set(source "// Generated from web/built/ by cmake/embed_web_page.cmake.\n")
string(APPEND source "#include \"player/export/web_page.h\"\n\nnamespace player {\n\n")
string(APPEND source "namespace {\n\nconstexpr std::string_view page = R\"page(${page})page\";\n\n")
# The one place --export changes, which program the page starts with, is there; it is in the
# page's first tag, so finding it takes few enough steps for every compiler.
string(APPEND source "static_assert(page.find(web_page_program_marker) != std::string_view::npos);\n\n")
string(APPEND source "} // namespace\n\nstd::string_view built_web_page() {\n    return page;\n}\n\n")
string(APPEND source "} // namespace player\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
