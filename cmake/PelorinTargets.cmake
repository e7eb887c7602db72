# Helpers that keep each folder's CMakeLists.txt to a few lines.
#
# pelorin_library(<name> [SOURCES_DIR <dir>] [DEPS <targets...>] [QT])
#   Builds every *.cpp of the folder (not *_test.cpp, not main.cpp) into a
#   static library. The folder is on the include path of its users as
#   "<folder>/Header.h" relative to src/.
# pelorin_tests(<name> DEPS <targets...> [LABEL <tier>] [MAIN <target>]
#               [TOOLS <suites...>] [BLACKBOX <suites...>])
#   Builds every *_test.cpp of the folder into one test program run by CTest.
#   MAIN names the library with the program's main function (default
#   pelorin_testmain, a core application; the window's tests use
#   pelorin_ui_testmain, a widget application).
#   Each test carries the CTest label of its tier (see pelorin_test_tiers).
# pelorin_test_tiers(<program> [LABEL <tier>] [TOOLS <suites...>]
#                    [BLACKBOX <suites...>] [PROPERTIES <properties...>])
#   Registers the tests of a test program with CTest, each labelled with its
#   tier, so that `ctest -L <tier>` runs one tier (the unit tier as one test
#   per suite, named "<suite>.*"; the others one per case):
#     unit      tests of one library in their own process (the default);
#     tools     tests that run the build tools of engines/ or the system's
#               (Dart Sass, node, npm, Ruby, pandoc, the image optimisers);
#     blackbox  tests that start the real pelorin-app and drive it with the
#               real pelorin client.
#   LABEL is the tier of the whole program; the suites named after TOOLS or
#   BLACKBOX (GoogleTest suite names as --gtest_list_tests prints them,
#   wildcards allowed) go to that tier instead.

# GCC 12 reports false "maybe-uninitialized" warnings inside std::variant
# moves (our property-list Value), so that one check is off.
# The absolute folders of this checkout reach the code through one generated
# header (BuildPaths.h), included only where they are used, so that compiler
# caches shared between checkouts stay valid for every other file.
set(PELORIN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildPaths.h.in ${PELORIN_GENERATED_DIR}/BuildPaths.h @ONLY)

# Warnings in our own code are errors (PELORIN_WERROR, on by default; the
# fuzz build, with clang's other warnings, leaves it off unless asked).
# Third-party code (llhttp) is built without warnings.
if(PELORIN_FUZZ)
  option(PELORIN_WERROR "Treat warnings in Pelorin's own code as errors" OFF)
else()
  option(PELORIN_WERROR "Treat warnings in Pelorin's own code as errors" ON)
endif()
set(PELORIN_WARNINGS -Wall -Wextra -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  $<$<BOOL:${PELORIN_WERROR}>:-Werror>)

# Most of a library source's compile time goes to the headers it includes,
# the standard library's and, in the window's libraries, Qt's widget
# headers. They are compiled once for every library (PELORIN_PCH), as two
# precompiled headers: one with the standard library's most used headers
# for the core libraries, and one with Qt's widget headers besides for the
# libraries under src/ui. Each is built with the flags of the libraries
# that use it (Qt's definitions among them: clang insists on the same
# ones); a library's source must still include what it uses, which
# -DPELORIN_PCH=OFF checks. The JSON library's header stays out: it takes
# half a second to load in each source, more than the few sources that
# include it would save. GCC 12 reports its false bounds warnings about
# std::string from a precompiled standard library (at -O2, inlined where
# the library is used) as if they were in our code, so those checks are
# off in the sources that use one.
set(PELORIN_LIB_PCH_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
option(PELORIN_PCH "Precompile the standard library's, the test framework's and Qt's headers" ON)

# pelorin_pch(<name> OPTIONS <options...> DEPS <targets...> HEADERS <headers...>)
#   An otherwise empty library whose precompiled header the targets that
#   take the same options and definitions reuse (REUSE_FROM).
function(pelorin_pch name)
  cmake_parse_arguments(ARG "" "" "OPTIONS;DEPS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Precompiled.cpp)
  target_compile_options(${name} PRIVATE ${PELORIN_WARNINGS} ${ARG_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

if(PELORIN_PCH)
  set(PELORIN_LIB_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
    <thread> <utility> <vector>)
  pelorin_pch(pelorin_lib_pch OPTIONS ${PELORIN_LIB_PCH_OPTIONS} DEPS Qt6::Core Qt6::DBus
    HEADERS ${PELORIN_LIB_PCH_HEADERS})
  pelorin_pch(pelorin_ui_lib_pch OPTIONS ${PELORIN_LIB_PCH_OPTIONS} DEPS Qt6::Widgets Qt6::Svg Qt6::DBus
    HEADERS ${PELORIN_LIB_PCH_HEADERS} <QApplication> <QWidget> <QPainter> <QLabel> <QLineEdit>
    <QCheckBox> <QComboBox> <QPushButton> <QMenu> <QVBoxLayout> <QHBoxLayout> <QImage> <QTreeView>
    <QStyledItemDelegate> <QPointer> <QTimer>)
endif()

function(pelorin_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_bench\\.cpp$")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${PELORIN_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_include_directories(${name} PUBLIC ${PELORIN_GENERATED_DIR})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    if(PELORIN_PCH)
      if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/src/ui(/|$)")
        target_precompile_headers(${name} REUSE_FROM pelorin_ui_lib_pch)
      else()
        target_precompile_headers(${name} REUSE_FROM pelorin_lib_pch)
      endif()
      target_compile_options(${name} PRIVATE ${PELORIN_LIB_PCH_OPTIONS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PELORIN_GENERATED_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

set(PELORIN_TEST_TIERS unit tools blackbox)

# unit_tier builds what `ctest -L unit` runs: every test program whose tier is
# unit, and the helper programs those tests start (added where they are made).
# scripts/sanitize builds only this in its second tree.
add_custom_target(unit_tier)

function(pelorin_test_tiers program)
  cmake_parse_arguments(ARG "" "LABEL" "TOOLS;BLACKBOX;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_LABEL IN_LIST PELORIN_TEST_TIERS)
    message(FATAL_ERROR "${program}: unknown test tier '${ARG_LABEL}' (one of ${PELORIN_TEST_TIERS})")
  endif()
  # One discovery per tier, each with a GoogleTest filter; the program's own
  # tier takes every suite the others do not.
  set(others)
  foreach(tier tools blackbox)
    string(TOUPPER ${tier} key)
    if(ARG_${key})
      list(TRANSFORM ARG_${key} APPEND ".*" OUTPUT_VARIABLE patterns)
      list(JOIN patterns ":" filter)
      list(APPEND others ${patterns})
      gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST TEST_FILTER "${filter}"
        PROPERTIES ${ARG_PROPERTIES} LABELS ${tier})
    endif()
  endforeach()
  set(filter "*")
  if(others)
    list(JOIN others ":" excluded)
    set(filter "-${excluded}")
  endif()
  if(ARG_LABEL STREQUAL "unit")
    # The unit tier runs a process per suite: a test program starts in a good
    # part of the time a small case takes, and the cases of a suite share no
    # state they would need a process of their own for.
    set(PROGRAM ${program})
    set(FILTER ${filter})
    set(LABEL ${ARG_LABEL})
    set(PROPERTIES)
    foreach(word IN LISTS ARG_PROPERTIES)
      string(APPEND PROPERTIES " [==[${word}]==]")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake.in
      ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake.in @ONLY)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake
      INPUT ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake.in)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
      ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
  else()
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST TEST_FILTER "${filter}"
      PROPERTIES ${ARG_PROPERTIES} LABELS ${ARG_LABEL})
  endif()
endfunction()

# The test programs spend their time in the libraries and in waiting, not in
# their own code, which -Og compiles in half the time -O2 takes (and without
# GCC 12's false bounds warnings about std::string that -O1 brings); and
# the test framework's headers are compiled once, as one precompiled header
# that every test program shares (PELORIN_PCH, on by default; -fpch-preprocess
# lets ccache cache the sources that use it). One shared header instead of one
# per program keeps the build tree some gigabytes smaller; it is built with
# the flags every test program has (position-independent code, as Qt asks,
# and the test framework's definitions), and -Winvalid-pch with -Werror says
# so at once should a program's flags ever differ.
set(PELORIN_TEST_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-Og> -fPIC)
if(PELORIN_PCH)
  set(PELORIN_TEST_PCH_HEADERS <algorithm> <atomic> <chrono> <filesystem> <fstream> <functional>
    <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <vector> <gtest/gtest.h>
    <gmock/gmock.h> <nlohmann/json.hpp>)
  pelorin_pch(pelorin_test_pch OPTIONS ${PELORIN_TEST_OPTIONS} $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>
    DEPS GTest::gtest GTest::gmock nlohmann_json::nlohmann_json HEADERS ${PELORIN_TEST_PCH_HEADERS})
  # The window's test programs (named ui_…) share one more, with the Qt
  # widget headers that take most of a window test's compile time besides;
  # it is built with the defines those programs have (widgets, SVG, D-Bus,
  # QTest). QTest's folder names, which differ from one program to the next
  # and which no test reads (QFINDTESTDATA), are left undefined in both.
  set(PELORIN_UI_PCH_OPTIONS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  set(PELORIN_UI_PCH_HEADERS <QApplication> <QWidget> <QTest> <QSignalSpy> <QLabel> <QLineEdit>
    <QCheckBox> <QComboBox> <QPushButton> <QMenu> <QVBoxLayout> <QImage> <QPainter> <QTreeView>
    <QStyledItemDelegate>)
  pelorin_pch(pelorin_ui_test_pch
    OPTIONS ${PELORIN_TEST_OPTIONS} ${PELORIN_UI_PCH_OPTIONS} $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>
    DEPS GTest::gtest GTest::gmock nlohmann_json::nlohmann_json Qt6::Widgets Qt6::Svg Qt6::DBus Qt6::Test
    HEADERS ${PELORIN_TEST_PCH_HEADERS} ${PELORIN_UI_PCH_HEADERS})
endif()

function(pelorin_tests name)
  cmake_parse_arguments(ARG "" "LABEL;MAIN" "DEPS;TOOLS;BLACKBOX" ${ARGN})
  # A main of its own goes first on the link line, so that the linker takes
  # it and never pulls the core application's main out of pelorin_testmain
  # (whose other helpers stay available).
  if(ARG_MAIN)
    list(PREPEND ARG_DEPS ${ARG_MAIN})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${PELORIN_WARNINGS} ${PELORIN_TEST_OPTIONS})
  if(PELORIN_PCH AND name MATCHES "^ui_")
    target_precompile_headers(${name} REUSE_FROM pelorin_ui_test_pch)
    target_compile_options(${name} PRIVATE ${PELORIN_UI_PCH_OPTIONS} $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
  elseif(PELORIN_PCH)
    target_precompile_headers(${name} REUSE_FROM pelorin_test_pch)
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock
    pelorin_testmain)
  target_include_directories(${name} PRIVATE ${PELORIN_GENERATED_DIR})
  if(NOT ARG_LABEL OR ARG_LABEL STREQUAL "unit")
    add_dependencies(unit_tier ${name})
  endif()
  pelorin_test_tiers(${name} LABEL "${ARG_LABEL}" TOOLS ${ARG_TOOLS} BLACKBOX ${ARG_BLACKBOX}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
