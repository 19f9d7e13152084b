# Reliability: whole runs against the golden files (also under the sanitizers), the command line
# under faults, and in the release build static analysis, other compilers and a soak.
cmake_host_system_information(RESULT logical_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(golden_dir ${CMAKE_CURRENT_SOURCE_DIR}/golden)
set(sanitizer_environment
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")

foreach(program intro burn)
  add_test(NAME ${program}_whole_run
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/expect_golden_output.sh
                   ${golden_dir}/${program}.framehash $<TARGET_FILE:${program}> --framehash)
  add_test(NAME ${program}_whole_run_plain
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/expect_golden_output.sh
                   ${golden_dir}/${program}.framehash $<TARGET_FILE:${program}> --framehash --plain)
  set_tests_properties(${program}_whole_run ${program}_whole_run_plain
                       PROPERTIES ENVIRONMENT "${sanitizer_environment}")
endforeach()

add_gtest(cli_fault_test SOURCES cli_fault_test.cpp PROPERTIES ENVIRONMENT "${sanitizer_environment}")
use_programs(cli_fault_test)

if(NOT SANITIZE)
  add_test(NAME clang_tidy COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/clang_tidy.sh ${CMAKE_BINARY_DIR}
                                   ${PROJECT_SOURCE_DIR})
  # Every tracked source as the project's .clang-format lays it out.
  add_test(NAME clang_format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/clang_format.sh ${PROJECT_SOURCE_DIR})
  # Every include runs down the rooms' order.
  add_test(NAME layering COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/layering.sh ${PROJECT_SOURCE_DIR})

  # Each builds only intro and burn, in a folder of its own that later runs reuse.
  set(determinism_builds "gcc_O0|gcc|g++|-O0" "gcc_O3_native|gcc|g++|-O3 -march=native"
                         "clang_O2|clang|clang++|-O2")
  foreach(build IN LISTS determinism_builds)
    string(REPLACE "|" ";" build "${build}")
    list(GET build 0 name)
    list(GET build 1 c_compiler)
    list(GET build 2 cxx_compiler)
    list(GET build 3 flags)
    add_test(NAME determinism_${name}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/determinism.sh ${PROJECT_SOURCE_DIR}
                     ${CMAKE_BINARY_DIR}/determinism/${name} ${c_compiler} ${cxx_compiler} ${flags})
  endforeach()

  # Replaces operator new to count live allocations, which the sanitizers' own would hide.
  add_executable(soak_test soak_test.cpp)
  target_link_libraries(soak_test PRIVATE player GTest::gtest_main)
  project_warnings(soak_test)
  gtest_discover_tests(soak_test PROPERTIES LABELS soak TIMEOUT 600)
endif()
