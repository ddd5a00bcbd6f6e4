# Releases. Included from CMakeLists.txt once the tool's targets exist.
#
# TESVARN_REPRODUCIBLE: no path or time of the build machine goes into the
# binaries, so that the same commit gives the same bytes wherever it is built.
#
# TESVARN_DIST (the dist preset): this build is the static Linux x86-64
# binary, and it drives the other builds of a release, each in a folder of its
# own beside it; dist/pack then makes the release files in TESVARN_DIST_DIR.

option(TESVARN_REPRODUCIBLE "The same bytes from every build folder (release files)" OFF)
option(TESVARN_DIST "Make the release files (the dist preset)" OFF)

if(TESVARN_REPRODUCIBLE OR TESVARN_DIST)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    foreach(target tesvarncore tesvarn)
      target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                                               -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    endforeach()
  endif()
  # Archives without time stamps, owners or modes, whatever ar's default.
  set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  if(WIN32)
    # The PE header has a time stamp field; left at 0 it is the same every time.
    target_link_options(tesvarn PRIVATE -Wl,--no-insert-timestamp)
  endif()
endif()

if(NOT TESVARN_DIST)
  return()
endif()
set(TESVARN_DIST_DIR "${PROJECT_SOURCE_DIR}/build/dist" CACHE PATH "Where the release files go")

include(ExternalProject)

# The common settings of every other build of the release.
set(dist_common -G Ninja -DCMAKE_BUILD_TYPE:STRING=Release -DTESVARN_WERROR:BOOL=ON
    -DTESVARN_TESTS:BOOL=OFF -DTESVARN_BENCH:BOOL=OFF -DTESVARN_REPRODUCIBLE:BOOL=ON)

# A build of the release from this source tree, in NAME beside this build.
function(dist_build name)
  ExternalProject_Add(dist-${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${name}
    PREFIX ${PROJECT_BINARY_DIR}/ep/${name}
    CMAKE_ARGS ${dist_common}
    CMAKE_CACHE_ARGS ${ARGN}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  set(dist_targets ${dist_targets} dist-${name} PARENT_SCOPE)
endfunction()

# The Debian packages take Debian's build flags (hardening, as dpkg-buildflags
# gives them for the architecture), and are linked dynamically.
function(dist_debian_flags arch var)
  foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch} DEB_BUILD_MAINT_OPTIONS=hardening=+all
              dpkg-buildflags --get ${flags}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE ${flags} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(${var} "-DCMAKE_CXX_FLAGS:STRING=${CPPFLAGS} ${CXXFLAGS}"
             "-DCMAKE_EXE_LINKER_FLAGS:STRING=${LDFLAGS} -s" PARENT_SCOPE)
endfunction()

set(dist_targets "")
dist_build(linux-aarch64
  -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
  -DTESVARN_STATIC:BOOL=ON -DCMAKE_EXE_LINKER_FLAGS:STRING=-s)
dist_build(windows-x86_64
  -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  -DTESVARN_STATIC:BOOL=ON -DCMAKE_EXE_LINKER_FLAGS:STRING=-s)
dist_debian_flags(amd64 amd64_flags)
dist_build(deb-amd64 ${amd64_flags})
dist_debian_flags(arm64 arm64_flags)
dist_build(deb-arm64
  -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
  ${arm64_flags})

add_custom_target(dist ALL
  COMMAND bash ${PROJECT_SOURCE_DIR}/dist/pack ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
          ${TESVARN_DIST_DIR} ${PROJECT_VERSION}
  DEPENDS tesvarn ${dist_targets}
  USES_TERMINAL
  COMMENT "Release files in ${TESVARN_DIST_DIR}")
