# Imported dependencies from the cache that scripts/setup fills, and the suite's build helpers.

add_library(brev_headers INTERFACE)
target_include_directories(brev_headers SYSTEM INTERFACE "${BREV_DEPS}/include")

add_library(brev_gtest STATIC IMPORTED)
set_target_properties(brev_gtest PROPERTIES IMPORTED_LOCATION "${BREV_DEPS}/lib/libgtest.a"
  INTERFACE_INCLUDE_DIRECTORIES "${BREV_DEPS}/include")
add_library(brev_gmock STATIC IMPORTED)
set_target_properties(brev_gmock PROPERTIES IMPORTED_LOCATION "${BREV_DEPS}/lib/libgmock.a"
  INTERFACE_LINK_LIBRARIES brev_gtest)

add_library(brev_pcre2 STATIC IMPORTED)
set_target_properties(brev_pcre2 PROPERTIES IMPORTED_LOCATION "${BREV_DEPS}/lib/libpcre2-16.a"
  INTERFACE_INCLUDE_DIRECTORIES "${BREV_DEPS}/include"
  INTERFACE_COMPILE_DEFINITIONS "PCRE2_STATIC;PCRE2_CODE_UNIT_WIDTH=16")

add_library(brev_pugixml STATIC IMPORTED)
set_target_properties(brev_pugixml PROPERTIES IMPORTED_LOCATION "${BREV_DEPS}/lib/libpugixml.a"
  INTERFACE_INCLUDE_DIRECTORIES "${BREV_DEPS}/include")

add_library(brev_tomcrypt STATIC IMPORTED)
set_target_properties(brev_tomcrypt PROPERTIES IMPORTED_LOCATION "${BREV_DEPS}/lib/libtomcrypt.a"
  INTERFACE_INCLUDE_DIRECTORIES "${BREV_DEPS}/include/tomcrypt")

set(BREV_NPM "${BREV_CACHE}/npm/node_modules")

string(REPLACE "." "," BREV_VERSION_COMMAS "${BREV_VERSION}")

# Version resource with the suite's version for a module.
function(brev_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(BREV_FILE_NAME "${target}.exe")
  else()
    set(BREV_FILE_NAME "${target}.dll")
  endif()
  set(BREV_FILE_DESCRIPTION "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

# A GoogleTest program of one area, run by CTest through Wine. WINDOWED: it shows windows.
function(brev_add_test name)
  cmake_parse_arguments(T "WINDOWED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} brev_testsupport brev_gmock brev_gtest)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY "${BREV_BIN}")
  string(REPLACE "/" "\\" win_bin "Z:${BREV_BIN}")
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "BREV_BIN=${BREV_BIN};WINEPATH=${win_bin}")
  if(T_WINDOWED)
    # Windowed tests share the one desktop: a window of another test taking the focus
    # would end an in-place edit or a dialog under test.
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK brev_desktop)
  endif()
endfunction()

# Common controls v6 (and the visual styles) for a program or DLL: links the manifest as its
# resource. Another manifest (one that asks for administrator rights) can be named.
function(brev_windows_manifest target)
  cmake_parse_arguments(M "" "MANIFEST" "" ${ARGN})
  if(NOT M_MANIFEST)
    set(M_MANIFEST "${PROJECT_SOURCE_DIR}/ui/brevanto.manifest")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(id 1)
  else()
    set(id 2)
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc")
  file(WRITE "${rc}" "${id} 24 \"${M_MANIFEST}\"\n")
  target_sources(${target} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${M_MANIFEST}")
endfunction()

# Compresses source into output (a zlib stream, level 9) at build time, for templates that
# a module keeps compressed in its resources.
function(brev_zlib_file source output)
  add_custom_command(OUTPUT "${output}"
    COMMAND perl "${PROJECT_SOURCE_DIR}/cmake/zlib-file.pl" "${source}" "${output}"
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/zlib-file.pl"
    VERBATIM)
endfunction()
