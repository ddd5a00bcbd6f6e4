# A test run never passes on binaries older than their sources. The first
# test of a folder brings the build up to date (a no-op right after a
# build); every other test needs it, so after an edit that does not build,
# ctest fails with the build's errors instead of passing on the old
# binaries, even when run alone by name (-R), which pulls the build in too.
function(tesvarn_build_first)
  add_test(NAME build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR})
  set_tests_properties(build PROPERTIES FIXTURES_SETUP built)
endfunction()

# Every test added so far in this folder needs the build; tests found in a
# program (gtest_discover_tests) are given FIXTURES_REQUIRED built there.
function(tesvarn_tests_need_build)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests build)
  if(tests)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED built)
  endif()
endfunction()
