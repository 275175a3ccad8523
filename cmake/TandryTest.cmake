# tandry_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [PROPERTIES prop value ...])
# One GoogleTest binary; each test case becomes a ctest test. Tests make their
# own home with testsupport::TempHome; TANDRY_HOME is set under the build tree
# as well, so that a test that forgets still never touches the real home.
function(tandry_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "TANDRY_HOME=${CMAKE_BINARY_DIR}/testhome" TIMEOUT 120
      # Headless whatever display the developer has; a test that wants Qt says so.
      ENVIRONMENT_MODIFICATION "TANDRY_FRONT_END=set:headless" ${T_PROPERTIES})
endfunction()

# tandry_fuzz(NAME SOURCES a.cpp LIBS lib1): a libFuzzer target, built only in
# the fuzz build (clang, -DTANDRY_FUZZ=ON); CI runs each one for a short time.
function(tandry_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TANDRY_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${name})
endfunction()
