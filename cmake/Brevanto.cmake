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

# Every test under Wine runs through scripts/wine-isolate: a prefix of its own (a copy-on-write
# view of the prepared one), its own wineserver and its own display, so that tests of the
# SolidWorks stand-in, of windows and of the prefix's registry run side by side. Where this
# machine gives a test a network of its own (root), the endpoint's ports are its own too.
set(BREV_WINE_ISOLATE "${PROJECT_SOURCE_DIR}/scripts/wine-isolate")
if(NOT DEFINED BREV_TEST_OWN_NETWORK)
  execute_process(COMMAND unshare --mount --net true RESULT_VARIABLE own_net OUTPUT_QUIET ERROR_QUIET)
  if(own_net EQUAL 0)
    set(own_net ON)
  else()
    set(own_net OFF)
  endif()
  set(BREV_TEST_OWN_NETWORK ${own_net} CACHE BOOL "Each Wine test gets a loopback network of its own")
endif()

# A GoogleTest program of one area, run by CTest through Wine. WINDOWED: it shows windows (on
# a display of its own).
function(brev_add_test name)
  cmake_parse_arguments(T "WINDOWED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} brev_testsupport brev_gmock brev_gtest)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND "${BREV_WINE_ISOLATE}" "${CMAKE_CROSSCOMPILING_EMULATOR}" "$<TARGET_FILE:${name}>"
    --gtest_brief=1 WORKING_DIRECTORY "${BREV_BIN}")
  string(REPLACE "/" "\\" win_bin "Z:${BREV_BIN}")
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "BREV_BIN=${BREV_BIN};WINEPATH=${win_bin}")
endfunction()

# A test that binds the input page's endpoint ports on the loopback address: alone on them
# unless it has a network of its own.
function(brev_test_uses_ports name)
  if(NOT BREV_TEST_OWN_NETWORK)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK brev_inputpage_ports)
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
