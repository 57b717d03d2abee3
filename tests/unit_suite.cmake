# tvx_unit_suite(SUB SOURCES...): the unit test program unit_SUB of the folder tests/unit/SUB.
# Each suite links only its own subsystem (and what that needs, unit_links_SUB when set), so
# that one subsystem's tests build while another is being worked on; a suite not named there
# stands on the base layer's world. Shared by the Linux suites and the Windows stage.
function(tvx_unit_suite sub)
  add_executable(unit_${sub} ${ARGN})
  if(DEFINED unit_links_${sub})
    target_link_libraries(unit_${sub} PRIVATE ${unit_links_${sub}} GTest::gtest_main)
  else()
    target_link_libraries(unit_${sub} PRIVATE tvx_${sub} tvx_test_world GTest::gtest_main)
  endif()
  target_include_directories(unit_${sub} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The source tree, for the tests that read the bundled sample system and the fuzz corpus.
  target_compile_definitions(unit_${sub} PRIVATE TOLVANIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
