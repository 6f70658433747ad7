# zyl_library(<target> [DEPS <libs>...]): one static library from the .cpp files of the
# calling folder. A folder without sources yet gives an interface target, so that the
# folders above it can already name it.
function(zyl_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zyl_test_suite(<name> [HANDLERS_ONLY_TOO] [DEPS <libs>...]): one GoogleTest program from
# the .cpp files of the calling test folder, its tests registered with CTest. With
# HANDLERS_ONLY_TOO its tests are registered once more as handlers_only.<test>, run with
# the virtual machine's handlers alone (ZYL_VM_LAYERS=handlers): the same answers are
# expected of both (given more time: the handlers alone copy a text on every append).
function(zyl_test_suite name)
  cmake_parse_arguments(ARG "HANDLERS_ONLY_TOO" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    ZYL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZYL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  if(ARG_HANDLERS_ONLY_TOO)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX handlers_only.
                         TEST_LIST test_${name}_handlers_only
                         PROPERTIES TIMEOUT 900 ENVIRONMENT ZYL_VM_LAYERS=handlers)
  endif()
endfunction()

# zyl_fuzz_target(<name> <source> [DEPS <libs>...]): a libFuzzer program, built only with
# ZYL_BUILD_FUZZ (the libraries it links are then instrumented as well). Run it with a
# copy of the seed corpus next to its source as its corpus folder.
function(zyl_fuzz_target name source)
  if(NOT ZYL_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZYL_FUZZ_TARGETS ${name})
endfunction()
