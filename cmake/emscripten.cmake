# The WebAssembly build: the platform file that comes with emcc, wherever
# emcc is installed (Debian's emscripten, or an SDK of one's own).
find_program(TESVARN_EMCC emcc REQUIRED)
file(REAL_PATH "${TESVARN_EMCC}" _tesvarn_emcc)
get_filename_component(_tesvarn_emscripten "${_tesvarn_emcc}" DIRECTORY)
include("${_tesvarn_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
