include(GenerateExportHeader)

# Warnings shared by every target of the project.
function(orvel_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# orvel_add_library(<name> EXPORT_HEADER <path relative to root, e.g. platform/basic/basic_export.h>
#                   SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Makes a shared library with hidden visibility and an export macro <NAME>_API,
# generated into the build tree at the given include path.
function(orvel_add_library name)
  cmake_parse_arguments(ARG "" "EXPORT_HEADER" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(orvel::${name} ALIAS ${name})
  string(TOUPPER "${name}" upper)
  generate_export_header(${name}
    EXPORT_MACRO_NAME ${upper}_API
    EXPORT_FILE_NAME ${CMAKE_BINARY_DIR}/include/${ARG_EXPORT_HEADER})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
    $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orvel_target_warnings(${name})
endfunction()

# orvel_add_test(<name> SOURCES ... DEPS ...): one GoogleTest executable, discovered by CTest.
function(orvel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/include)
  orvel_target_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
