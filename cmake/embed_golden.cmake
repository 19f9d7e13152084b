# Writes OUTPUT, a C++ source defining player::golden_framehash from GOLDEN_DIR/intro.framehash
# and GOLDEN_DIR/burn.framehash, so the golden files stay the one source of the expected hashes.
set(source "// Generated from tests/golden/*.framehash by cmake/embed_golden.cmake.\n")
string(APPEND source "#include \"player/app/golden.h\"\n\nnamespace player {\n\n")
string(APPEND source "std::string_view golden_framehash(std::string_view program_name) {\n")
foreach(program intro burn)
  file(READ "${GOLDEN_DIR}/${program}.framehash" hashes)
  string(APPEND source "    if (program_name == \"${program}\")\n")
  string(APPEND source "        return R\"golden(${hashes})golden\";\n")
endforeach()
string(APPEND source "    return {};\n}\n\n} // namespace player\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
