# tovi_component(NAME [DIR dir] [FOLDERS folders...] [DEPS components...]
#                [LIBS libraries...] [TEST_DEPS components...] [TEST_LIBS libraries...]
#                [KNOWN_BREACHES file:include...])
#
# Builds a static library from the .cpp files of the component and a
# GoogleTest executable NAME_tests from the .cpp files of its tests/ folders,
# registered with ctest under the label NAME. DIR is the component's folder
# (default: NAME).
#
# FOLDERS lists the component's folders, lowest first. The component is the
# files in those folders, and every folder under DIR that holds C++ files
# must be listed (or be the DIR of another component, as ToviPlatform/Desktop
# is inside ToviPlatform). A component without folders keeps its files in
# DIR itself and declares no FOLDERS.
#
# The dependency direction is enforced at configure time. A file of the
# component may include:
#   - the headers of its own folders at or below its own (a folder's tests/
#     stand at the folder's level);
#   - the headers of the components DEPS names, not of what they stand on: a
#     component names every component it includes;
#   - of a DEPS entry written Component/Folder, only that folder's headers:
#     the component is used through those folders alone;
#   - a header under an internal/ folder only from the folder that holds that
#     internal/ folder (or below it);
#   - a header under a tests/ folder, or of the test-support library
#     ToviTesting, only from a test source.
# Test sources may also include the headers of TEST_DEPS (ToviTesting by
# default).
#
# KNOWN_BREACHES lists includes that break these rules today and are let
# through until they are mended, each as file:include from the repository
# root. An entry that no longer breaks a rule fails the configuration: the
# list only shrinks.
set(TOVI_ROOT "${CMAKE_SOURCE_DIR}")
set(TOVI_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string
  # operations when optimising (GCC bug 105329).
  list(APPEND TOVI_WARNINGS -Wno-restrict)
endif()

# Whether `path` lies under one of `prefixes`.
function(_tovi_under out path prefixes)
  set(under FALSE)
  foreach(prefix IN LISTS prefixes)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0)
      set(under TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${under} PARENT_SCOPE)
endfunction()

# The problem with including `path` (from the repository root) from the file
# at `file_rel` (relative to the root), or "" when the include is allowed.
# `allowed` holds the include prefixes of the component's dependencies;
# `own` the prefixes of the component's own folders, lowest first, and
# `level` the index in `own` of the including file's folder.
# `reach` holds every prefix the dependencies stand on and `closed` the
# folders of the dependencies used through some of their folders only, so
# that such a header is named as what it is.
function(_tovi_include_problem out path file_rel allowed reach closed own level is_test)
  set(problem "")
  set(found FALSE)
  set(index 0)
  foreach(prefix IN LISTS own)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0)
      set(found TRUE)
      if(index GREATER level)
        list(GET own ${level} mine)
        set(problem "a folder may not include one above it: ${mine} stands below ${prefix}")
      endif()
      break()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  if(NOT found)
    _tovi_under(found "${path}" "${allowed}")
  endif()
  if(NOT found)
    _tovi_under(closed_folder "${path}" "${closed}")
    _tovi_under(reached "${path}" "${reach}")
    if(closed_folder)
      set(problem "a folder its DEPS entries leave out")
    elseif(reached)
      set(problem "a dependency's dependency, not named in DEPS")
    else()
      set(problem "not a declared dependency")
    endif()
  endif()
  if(NOT problem AND NOT is_test AND (path MATCHES "(^|/)tests/" OR path MATCHES "^ToviTesting/"))
    set(problem "test support from product code")
  endif()
  if(NOT problem AND path MATCHES "^(.*/)internal/")
    set(owner "${CMAKE_MATCH_1}")
    string(FIND "${file_rel}" "${owner}" at)
    if(NOT at EQUAL 0)
      set(problem "another folder's internal/ header")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Checks every #include "Tovi…/…" line of `files`; configuring fails with the
# list of every include that breaks the rules and is not among `known`
# (file:include entries). `used` is set to the entries of `known` met.
function(_tovi_check_includes used name files allowed reach closed own is_test known)
  set(problems "")
  set(met "")
  foreach(file IN LISTS files)
    if(NOT file)
      continue()
    endif()
    file(RELATIVE_PATH rel "${TOVI_ROOT}" "${file}")
    # The folder the file stands in: the longest of the own prefixes it lies under.
    set(level 0)
    set(index 0)
    foreach(prefix IN LISTS own)
      string(FIND "${rel}" "${prefix}" at)
      if(at EQUAL 0)
        set(level ${index})
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"Tovi[A-Za-z]*/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      _tovi_include_problem(problem "${path}" "${rel}" "${allowed}" "${reach}" "${closed}" "${own}" ${level}
                            ${is_test})
      if(problem AND "${rel}:${path}" IN_LIST known)
        list(APPEND met "${rel}:${path}")
      elseif(problem)
        string(APPEND problems "\n  ${rel} includes \"${path}\": ${problem}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    if(allowed)
      string(REPLACE ";" " " allowed "${allowed}")
      set(stands "; besides its own folders it stands on ${allowed}")
    else()
      set(stands "; it stands on nothing besides its own folders")
    endif()
    message(FATAL_ERROR "${name} breaks the include rules${stands}:${problems}")
  endif()
  set(${used} "${met}" PARENT_SCOPE)
endfunction()

# The include prefixes a DEPS entry gives (`out`), and the component it links
# (`linked`): `Component` gives its own folders, `Component/Folder` that
# folder alone (and adds the component's folders to `closed`).
function(_tovi_dep_prefixes out linked closed entry)
  if(entry MATCHES "^([^/]+)/(.+)$")
    set(dep "${CMAKE_MATCH_1}")
    set(folder "${CMAKE_MATCH_2}")
    get_property(dep_dir GLOBAL PROPERTY TOVI_DIR_${dep})
    get_property(dep_folders GLOBAL PROPERTY TOVI_FOLDERS_${dep})
    if(NOT folder IN_LIST dep_folders)
      message(FATAL_ERROR "the dependency ${entry} names no folder of ${dep}")
    endif()
    set(prefixes "${dep_dir}/${folder}/")
    get_property(dep_own GLOBAL PROPERTY TOVI_OWN_${dep})
    set(${closed} ${${closed}} ${dep_own} PARENT_SCOPE)
  else()
    set(dep "${entry}")
    get_property(prefixes GLOBAL PROPERTY TOVI_OWN_${dep})
  endif()
  set(${out} "${prefixes}" PARENT_SCOPE)
  set(${linked} "${dep}" PARENT_SCOPE)
endfunction()

# Every prefix of the components `entries` (DEPS entries) name and of all
# they stand on, whatever the folders named: what a file could reach
# through them.
function(_tovi_reach out entries)
  set(reach)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "/.*$" "" dep "${entry}")
    get_property(dep_reach GLOBAL PROPERTY TOVI_REACH_${dep})
    list(APPEND reach ${dep_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

function(tovi_component name)
  cmake_parse_arguments(ARG "" "DIR" "FOLDERS;DEPS;LIBS;TEST_DEPS;TEST_LIBS;KNOWN_BREACHES" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  set(dir "${TOVI_ROOT}/${ARG_DIR}")

  # The component's own folders, lowest first, as include prefixes.
  set(own)
  set(globs)
  if(ARG_FOLDERS)
    foreach(folder IN LISTS ARG_FOLDERS)
      if(NOT IS_DIRECTORY "${dir}/${folder}")
        message(FATAL_ERROR "${name} declares the folder ${folder}, but ${ARG_DIR}/${folder} does not exist")
      endif()
      list(APPEND own "${ARG_DIR}/${folder}/")
      list(APPEND globs "${dir}/${folder}/*.cpp" "${dir}/${folder}/*.h")
    endforeach()
  else()
    set(own "${ARG_DIR}/")
    set(globs "${dir}/*.cpp" "${dir}/*.h")
  endif()
  set_property(GLOBAL APPEND PROPERTY TOVI_COMPONENTS ${name})
  set_property(GLOBAL PROPERTY TOVI_DIR_${name} "${ARG_DIR}")
  set_property(GLOBAL PROPERTY TOVI_FOLDERS_${name} "${ARG_FOLDERS}")
  set_property(GLOBAL PROPERTY TOVI_OWN_${name} "${own}")

  file(GLOB_RECURSE all_files CONFIGURE_DEPENDS ${globs})
  set(sources)
  set(headers)
  set(test_sources)
  set(test_headers)
  foreach(file IN LISTS all_files)
    file(RELATIVE_PATH rel "${dir}" "${file}")
    if(rel MATCHES "(^|/)tests/")
      if(rel MATCHES "(^|/)tests/data/")
        continue()
      endif()
      if(file MATCHES "\\.cpp$")
        list(APPEND test_sources "${file}")
      else()
        list(APPEND test_headers "${file}")
      endif()
    elseif(file MATCHES "\\.cpp$")
      list(APPEND sources "${file}")
    else()
      list(APPEND headers "${file}")
    endif()
  endforeach()

  # Which include prefixes this component may use besides its own, and the
  # libraries it links.
  set(allowed)
  set(deps)
  set(closed)
  foreach(entry IN LISTS ARG_DEPS)
    _tovi_dep_prefixes(prefixes dep closed "${entry}")
    list(APPEND allowed ${prefixes})
    list(APPEND deps ${dep})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  list(REMOVE_DUPLICATES deps)
  _tovi_reach(reach "${ARG_DEPS}")
  set(own_reach ${own} ${reach})
  set_property(GLOBAL PROPERTY TOVI_REACH_${name} "${own_reach}")
  # The test-support library is itself test code.
  if(name STREQUAL "ToviTesting")
    set(product_is_test TRUE)
  else()
    set(product_is_test FALSE)
  endif()
  _tovi_check_includes(used ${name} "${sources};${headers}" "${allowed}" "${reach}" "${closed}" "${own}"
                       ${product_is_test} "${ARG_KNOWN_BREACHES}")
  set(known_met ${used})

  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE ${headers})
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} "${TOVI_ROOT}")
  if(sources)
    target_compile_options(${name} PRIVATE ${TOVI_WARNINGS})
  endif()
  target_link_libraries(${name} ${scope} ${deps} ${ARG_LIBS})

  if(test_sources)
    # Every test executable may use ToviTesting, even one of a component
    # configured before it (the link is resolved at generation).
    set(test_allowed ${allowed})
    if(EXISTS "${TOVI_ROOT}/ToviTesting/CMakeLists.txt" AND NOT name STREQUAL "ToviTesting")
      list(APPEND ARG_TEST_DEPS ToviTesting)
      list(APPEND test_allowed "ToviTesting/")
    endif()
    set(test_deps)
    foreach(entry IN LISTS ARG_TEST_DEPS)
      _tovi_dep_prefixes(prefixes dep closed "${entry}")
      list(APPEND test_allowed ${prefixes})
      list(APPEND test_deps ${dep})
    endforeach()
    list(REMOVE_DUPLICATES test_allowed)
    _tovi_reach(test_reach "${ARG_DEPS};${ARG_TEST_DEPS}")
    _tovi_check_includes(used ${name}_tests "${test_sources};${test_headers}" "${test_allowed}" "${test_reach}"
                         "${closed}" "${own}" TRUE "${ARG_KNOWN_BREACHES}")
    list(APPEND known_met ${used})

    add_executable(${name}_tests ${test_sources} ${test_headers})
    target_compile_options(${name}_tests PRIVATE ${TOVI_WARNINGS} ${TOVI_TEST_COMPILE_OPTIONS})
    target_compile_definitions(${name}_tests PRIVATE
      TOVI_SOURCE_ROOT="${TOVI_ROOT}")
    target_link_libraries(${name}_tests PRIVATE ${name} ${test_deps} ${ARG_TEST_LIBS}
                          GTest::gmock GTest::gtest_main)
    # Labelled with the component, so `ctest -L` picks a component's tests.
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300 LABELS ${name})
  endif()

  # The let-through breaches that are mended by now come off the list.
  set(mended "")
  foreach(entry IN LISTS ARG_KNOWN_BREACHES)
    if(NOT entry IN_LIST known_met)
      string(APPEND mended "\n  ${entry}")
    endif()
  endforeach()
  if(mended)
    message(FATAL_ERROR "${name} lists known breaches of the include rules that are no longer there "
                        "(take them off KNOWN_BREACHES):${mended}")
  endif()
endfunction()

# Run once every component is declared: every folder under a component's DIR
# that holds C++ files is one of its declared FOLDERS or another component's
# DIR, and a component with folders declares them.
function(tovi_check_folders)
  get_property(components GLOBAL PROPERTY TOVI_COMPONENTS)
  set(dirs)
  foreach(name IN LISTS components)
    get_property(d GLOBAL PROPERTY TOVI_DIR_${name})
    list(APPEND dirs "${d}")
  endforeach()
  set(problems "")
  foreach(name IN LISTS components)
    get_property(d GLOBAL PROPERTY TOVI_DIR_${name})
    get_property(folders GLOBAL PROPERTY TOVI_FOLDERS_${name})
    file(GLOB children RELATIVE "${TOVI_ROOT}/${d}" "${TOVI_ROOT}/${d}/*")
    foreach(child IN LISTS children)
      set(path "${TOVI_ROOT}/${d}/${child}")
      if(child STREQUAL "tests" AND NOT folders)
        continue()
      endif()
      if(IS_DIRECTORY "${path}")
        if("${d}/${child}" IN_LIST dirs OR child IN_LIST folders)
          continue()
        endif()
        file(GLOB_RECURSE code "${path}/*.cpp" "${path}/*.h")
        if(code)
          string(APPEND problems "\n  ${d}/${child} is not among the FOLDERS of ${name}")
        endif()
      elseif(folders AND child MATCHES "\\.(cpp|h)$")
        string(APPEND problems "\n  ${d}/${child} lies outside the FOLDERS of ${name}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Every C++ file belongs to a declared folder:${problems}")
  endif()
endfunction()

# tovi_test_properties(TARGET REGEX NAME PROPERTIES)
# Sets PROPERTIES ("PROPERTY VALUE ...", as set_tests_properties reads them)
# on the discovered tests of TARGET whose names match REGEX, once ctest has
# read them; NAME keeps the script of each call apart.
function(tovi_test_properties target regex name properties)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_properties.cmake")
  file(WRITE "${script}"
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  if(test MATCHES \"${regex}\")\n"
    "    set_tests_properties(\"\${test}\" PROPERTIES ${properties})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# tovi_label_tests(TARGET REGEX LABEL)
# Adds LABEL to the discovered tests of TARGET whose names match REGEX: the
# tests that need a service carry its name, so `ctest -L` picks them and
# `ctest -LE` leaves them out. TARGET's own label stays.
function(tovi_label_tests target regex label)
  string(REGEX REPLACE "_tests$" "" component "${target}")
  tovi_test_properties(${target} "${regex}" ${label} "LABELS \"${component};${label}\"")
endfunction()

# tovi_long_tests(TARGET REGEX)
# The discovered tests of TARGET whose names match REGEX take much longer
# than the rest: a parallel run starts them first, so that they do not end
# it alone (ctest starts tests in descending COST).
function(tovi_long_tests target regex)
  tovi_test_properties(${target} "${regex}" long "COST 1000")
endfunction()
