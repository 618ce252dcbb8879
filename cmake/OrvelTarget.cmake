include(GenerateExportHeader)
include(GNUInstallDirs)

# Installed headers keep the include paths of the source tree
# ("frame_field/frame_field.h", "platform/basic/..."), under a folder of
# their own so that "platform/" does not land directly in <prefix>/include.
set(ORVEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vessari)

# Warnings shared by every target of the project.
function(orvel_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Installs a library target into the package's export set, with the headers'
# include folder, under the name that find_package users see as Vessari::<name>
# (the project's own "vessari_" prefix dropped: Vessari::frame_field), and
# gives in-tree users the same Vessari::<name> alias.
function(orvel_export_target name)
  string(REGEX REPLACE "^vessari_" "" export_name ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name})
  add_library(Vessari::${export_name} ALIAS ${name})
  install(TARGETS ${name} EXPORT VessariTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${ORVEL_INSTALL_INCLUDEDIR})
endfunction()

# Installs the headers of the calling folder, kept at their path from the
# repository root: every *.h outside detail/, plus the detail headers given
# (those that a public header includes).
function(orvel_install_headers)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ DESTINATION ${ORVEL_INSTALL_INCLUDEDIR}/${folder}
    FILES_MATCHING PATTERN "*.h" PATTERN "detail" EXCLUDE)
  if(ARGN)
    install(FILES ${ARGN} DESTINATION ${ORVEL_INSTALL_INCLUDEDIR}/${folder}/detail)
  endif()
endfunction()

# orvel_add_library(<name> EXPORT_HEADER <path relative to root, e.g. platform/basic/basic_export.h>
#                   SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]
#                   [INSTALLED_DETAIL_HEADERS ...] [NO_INSTALL])
# Makes a shared library with hidden visibility and an export macro <NAME>_API,
# generated into the build tree at the given include path; installs it with
# its headers unless NO_INSTALL.
#
# The sources compile once, into the object library <name>_internal, which the
# shared library is linked from. White-box tests of internals (orvel::detail,
# not exported) link <name>_internal instead of <name>: never both in one
# program, as that would give it two copies of the library's code and state.
# <name>_internal links the other libraries shared, so that the process-wide
# registries of quenmar_basic stay single.
function(orvel_add_library name)
  cmake_parse_arguments(ARG "NO_INSTALL" "EXPORT_HEADER"
    "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;INSTALLED_DETAIL_HEADERS" ${ARGN})
  # Installed, the include folder comes from orvel_export_target.
  set(includes
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)

  add_library(${name}_internal OBJECT ${ARG_SOURCES})
  # The symbol the export header tests when the library itself is compiled.
  target_compile_definitions(${name}_internal PRIVATE ${name}_EXPORTS)
  target_include_directories(${name}_internal PUBLIC ${includes})
  target_compile_features(${name}_internal PUBLIC cxx_std_17)
  target_link_libraries(${name}_internal PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orvel_target_warnings(${name}_internal)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_internal>)
  set_property(GLOBAL APPEND PROPERTY ORVEL_SHARED_LIBRARIES ${name})
  add_library(orvel::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${includes})
  target_compile_features(${name} PUBLIC cxx_std_17)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Installed libraries find each other in their own folder.
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")

  string(TOUPPER "${name}" upper)
  generate_export_header(${name}
    EXPORT_MACRO_NAME ${upper}_API
    EXPORT_FILE_NAME ${PROJECT_BINARY_DIR}/include/${ARG_EXPORT_HEADER})

  if(NOT ARG_NO_INSTALL)
    orvel_export_target(${name})
    orvel_install_headers(${ARG_INSTALLED_DETAIL_HEADERS})
    get_filename_component(export_folder ${ARG_EXPORT_HEADER} DIRECTORY)
    install(FILES ${PROJECT_BINARY_DIR}/include/${ARG_EXPORT_HEADER}
      DESTINATION ${ORVEL_INSTALL_INCLUDEDIR}/${export_folder})
  endif()
endfunction()

# orvel_add_test(<name> SOURCES ... DEPS ...): one GoogleTest executable, discovered by CTest.
function(orvel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  foreach(dep ${ARG_DEPS})
    if(dep MATCHES "^(.+)_internal$" AND CMAKE_MATCH_1 IN_LIST ARG_DEPS)
      message(FATAL_ERROR "${name} links both ${CMAKE_MATCH_1} and ${dep}: link only one")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include)
  orvel_target_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
