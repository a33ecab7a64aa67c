# One wrapper per target kind: every library, program and test gets the
# same warnings, the sanitizer switch and a vy:: alias.

if(VY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(vy_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# vy_library(name SOURCES a.cpp b.cpp DEPS vy::base)
function(vy_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(vy_${name} STATIC ${A_SOURCES})
  add_library(vy::${name} ALIAS vy_${name})
  target_include_directories(vy_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(vy_${name} PUBLIC ${A_DEPS})
  vy_warnings(vy_${name})
endfunction()

# vy_program(name SOURCES main.cpp DEPS vy::environ)
function(vy_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  vy_warnings(${name})
endfunction()

# vy_test(base SOURCES string_test.cpp DEPS vy::base): the executable base_tests,
# one ctest entry per TEST.
function(vy_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${A_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_compile_definitions(${name}_tests PRIVATE
    VY_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  vy_warnings(${name}_tests)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 30)
endfunction()
