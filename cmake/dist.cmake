# Releases. Included from CMakeLists.txt once the tool's targets exist.
#
# TESVARN_REPRODUCIBLE: no path or time of the build machine goes into the
# binaries, so that the same commit gives the same bytes wherever it is built.
#
# TESVARN_DIST (the dist preset): this build is the static Linux x86-64
# binary, and it drives the other builds of a release, each in a folder of its
# own beside it; dist/pack then makes the release files in TESVARN_DIST_DIR.
#
# The deb target (other native Linux builds where dpkg-dev is installed; the
# package workflow): the Debian package, by the release's recipe, in this
# build's folder.

option(TESVARN_REPRODUCIBLE "The same bytes from every build folder (release files)" OFF)
option(TESVARN_DIST "Make the release files (the dist preset)" OFF)
option(TESVARN_DEB "The deb target, where dpkg-dev is installed (not in the release's own builds)" ON)

# The release is made only from a git checkout whose top is this source tree
# (not a source archive, not a folder of another repository), and only when
# its versions agree: both checked first, before anything is built.
if(TESVARN_DIST)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/dist/pack --checkout ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE checkout ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT checkout EQUAL 0)
    message(FATAL_ERROR "${why}")
  endif()
  # Every file that states the version or the date agrees, or nothing is
  # built: a release of stale texts is worse than none.
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tests/versions ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE versions OUTPUT_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT versions EQUAL 0)
    message(FATAL_ERROR "${why}")
  endif()
endif()

# The commands that a release carries (dist/files).
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/files dist_commands REGEX "^command ")
list(TRANSFORM dist_commands REPLACE "^command " "")

if(TESVARN_REPRODUCIBLE OR TESVARN_DIST)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # The targets made so far, and those made after this file.
    set(prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    foreach(target tesvarncore tesvarn)
      target_compile_options(${target} PRIVATE ${prefix_maps})
    endforeach()
    add_compile_options(${prefix_maps})
  endif()
  # Archives without time stamps, owners or modes, whatever ar's default.
  set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  if(WIN32)
    # The PE header has a time stamp field; left at 0 it is the same every time.
    target_link_options(tesvarn PRIVATE -Wl,--no-insert-timestamp)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

include(ExternalProject)

# The common settings of every other build of the release. The page's build
# makes no tests nor benchmarks whatever it is told: only the tool's builds
# are told to leave them out (else CMake warns of settings not used).
set(dist_common -G Ninja -DCMAKE_BUILD_TYPE:STRING=Release -DTESVARN_WERROR:BOOL=ON
    -DTESVARN_REPRODUCIBLE:BOOL=ON -DTESVARN_DEB:BOOL=OFF)

# A build of the tool from this source tree, in NAME beside this build.
function(dist_build name)
  ExternalProject_Add(dist-${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${name}
    PREFIX ${PROJECT_BINARY_DIR}/ep/${name}
    CMAKE_ARGS ${dist_common} -DTESVARN_TESTS:BOOL=OFF -DTESVARN_BENCH:BOOL=OFF
    CMAKE_CACHE_ARGS ${ARGN}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON
    EXCLUDE_FROM_ALL ON)
endfunction()

# The Debian packages' binaries take Debian's build flags (hardening, as
# dpkg-buildflags gives them for the architecture), and are linked
# dynamically: built in deb-ARCH.
function(dist_debian_build arch)
  foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch} DEB_BUILD_MAINT_OPTIONS=hardening=+all
              dpkg-buildflags --get ${flags}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE ${flags} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  if(NOT arch STREQUAL "${dist_host_arch}")
    set(toolchain -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake)
  endif()
  dist_build(deb-${arch} ${toolchain} "-DCMAKE_CXX_FLAGS:STRING=${CPPFLAGS} ${CXXFLAGS}"
             "-DCMAKE_EXE_LINKER_FLAGS:STRING=${LDFLAGS} -s")
endfunction()

if(NOT TESVARN_DIST)
  # The package workflow's Debian package of this machine's architecture.
  find_program(TESVARN_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT TESVARN_DEB OR CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"
     OR NOT TESVARN_DPKG_BUILDFLAGS)
    return()
  endif()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE dist_host_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  dist_debian_build(${dist_host_arch})
  add_custom_target(deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/dist/deb ${dist_host_arch} ${PROJECT_SOURCE_DIR}
            ${PROJECT_BINARY_DIR}/deb-${dist_host_arch} ${PROJECT_BINARY_DIR}
            ${PROJECT_VERSION} ${PROJECT_BINARY_DIR}/deb-package
    DEPENDS dist-deb-${dist_host_arch}
    USES_TERMINAL
    COMMENT "${PROJECT_BINARY_DIR}/tesvarn_${PROJECT_VERSION}_${dist_host_arch}.deb")
  return()
endif()
set(TESVARN_DIST_DIR "${PROJECT_SOURCE_DIR}/build/dist" CACHE PATH "Where the release files go")
set(dist_host_arch amd64)

dist_build(linux-aarch64
  -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
  -DTESVARN_STATIC:BOOL=ON -DCMAKE_EXE_LINKER_FLAGS:STRING=-s)
dist_build(windows-x86_64
  -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  -DTESVARN_STATIC:BOOL=ON -DCMAKE_EXE_LINKER_FLAGS:STRING=-s)
dist_debian_build(amd64)
dist_debian_build(arm64)

# The page, from the commit like every other file: only its target, which
# needs emscripten (and Debian's node modules, for emscripten's optimizer),
# not the browser tests' npm packages.
set(dist_node_path "NODE_PATH=$ENV{NODE_PATH}:/usr/share/nodejs")
ExternalProject_Add(dist-web
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/web
  PREFIX ${PROJECT_BINARY_DIR}/ep/web
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env ${dist_node_path} ${CMAKE_COMMAND} ${dist_common}
                    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake
                    -S <SOURCE_DIR> -B <BINARY_DIR>
  BUILD_COMMAND ${CMAKE_COMMAND} -E env ${dist_node_path} ${CMAKE_COMMAND} --build <BINARY_DIR>
                --target page
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
  EXCLUDE_FROM_ALL ON)

add_custom_target(dist ALL
  COMMAND bash ${PROJECT_SOURCE_DIR}/dist/pack ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
          ${TESVARN_DIST_DIR} ${PROJECT_VERSION}
  DEPENDS ${dist_commands} dist-linux-aarch64 dist-windows-x86_64 dist-deb-amd64 dist-deb-arm64 dist-web
  USES_TERMINAL
  COMMENT "Release files in ${TESVARN_DIST_DIR}")
