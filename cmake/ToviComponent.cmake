# tovi_component(NAME [DIR dir] [DEPS components...] [LIBS libraries...]
#                [TEST_DEPS components...] [TEST_LIBS libraries...])
#
# Builds a static library from the .cpp files under DIR (default: NAME),
# sub-folders included, and a GoogleTest executable NAME_tests from the .cpp
# files of every tests/ folder under DIR, registered with ctest. A sub-folder
# with a CMakeLists.txt of its own is a nested component (ToviPlatform/Desktop,
# ToviPlatform/Sim) and belongs to neither.
#
# The dependency direction is enforced at configure time. A file of the
# component may include:
#   - its own headers, in any of its folders, but not those of a nested
#     component unless that component is a dependency;
#   - the headers of the components in DEPS (and, transitively, what they may
#     include);
#   - a header under an internal/ folder only from the folder that holds that
#     internal/ folder (or below it);
#   - a header under a tests/ folder, or of the test-support library
#     ToviTesting, only from a test source.
# Test sources may also include what TEST_DEPS (ToviTesting by default) may.
set(TOVI_ROOT "${CMAKE_SOURCE_DIR}")
set(TOVI_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string
  # operations when optimising (GCC bug 105329).
  list(APPEND TOVI_WARNINGS -Wno-restrict)
endif()

# Whether the include path `path` (from the repository root) is one that a
# file at `file_rel` (relative to the root) may use, given the allowed
# component prefixes. Sets `out` to TRUE or FALSE.
function(_tovi_include_ok out path file_rel allowed is_test)
  set(ok FALSE)
  foreach(prefix IN LISTS allowed)
    string(FIND "${path}" "${prefix}" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    # A prefix does not open the nested components below it.
    string(LENGTH "${prefix}" plen)
    string(SUBSTRING "${path}" ${plen} -1 rest)
    set(folder "${TOVI_ROOT}/${prefix}")
    set(nested FALSE)
    string(REPLACE "/" ";" parts "${rest}")
    list(LENGTH parts nparts)
    math(EXPR last "${nparts} - 2")
    if(last GREATER_EQUAL 0)
      foreach(i RANGE ${last})
        list(GET parts ${i} part)
        set(folder "${folder}${part}/")
        if(EXISTS "${folder}CMakeLists.txt")
          set(nested TRUE)
        endif()
      endforeach()
    endif()
    if(NOT nested)
      set(ok TRUE)
    endif()
  endforeach()
  if(ok AND NOT is_test)
    if(path MATCHES "(^|/)tests/" OR path MATCHES "^ToviTesting/")
      set(ok FALSE)
    endif()
  endif()
  if(ok AND path MATCHES "^(.*/)internal/")
    set(owner "${CMAKE_MATCH_1}")
    string(FIND "${file_rel}" "${owner}" at)
    if(NOT at EQUAL 0)
      set(ok FALSE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

function(_tovi_check_includes name files allowed is_test)
  foreach(file IN LISTS files)
    if(NOT file)
      continue()
    endif()
    file(RELATIVE_PATH rel "${TOVI_ROOT}" "${file}")
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"Tovi[A-Za-z]*/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      _tovi_include_ok(ok "${path}" "${rel}" "${allowed}" ${is_test})
      if(NOT ok)
        message(FATAL_ERROR "${rel} includes \"${path}\", but ${name} may only stand on: ${allowed}"
                            " (never a nested component it does not declare, another folder's internal/"
                            " headers, or test support from product code)")
      endif()
    endforeach()
  endforeach()
endfunction()

function(tovi_component name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;LIBS;TEST_DEPS;TEST_LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  set(dir "${TOVI_ROOT}/${ARG_DIR}")

  # Nested components: sub-folders with a CMakeLists.txt of their own.
  file(GLOB_RECURSE nested_lists "${dir}/*/CMakeLists.txt")
  set(nested_dirs)
  foreach(list_file IN LISTS nested_lists)
    get_filename_component(nested_dir "${list_file}" DIRECTORY)
    list(APPEND nested_dirs "${nested_dir}/")
  endforeach()

  file(GLOB_RECURSE all_files CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(sources)
  set(headers)
  set(test_sources)
  set(test_headers)
  foreach(file IN LISTS all_files)
    set(skip FALSE)
    foreach(nested_dir IN LISTS nested_dirs)
      string(FIND "${file}" "${nested_dir}" at)
      if(at EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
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

  # Which include prefixes this component may use.
  set(allowed "${ARG_DIR}/")
  foreach(dep IN LISTS ARG_DEPS)
    get_property(dep_allowed GLOBAL PROPERTY TOVI_ALLOWED_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY TOVI_ALLOWED_${name} "${allowed}")
  # The test-support library is itself test code.
  if(name STREQUAL "ToviTesting")
    set(product_is_test TRUE)
  else()
    set(product_is_test FALSE)
  endif()
  _tovi_check_includes(${name} "${sources};${headers}" "${allowed}" ${product_is_test})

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
  target_link_libraries(${name} ${scope} ${ARG_DEPS} ${ARG_LIBS})

  if(test_sources)
    # Every test executable may use ToviTesting, even one of a component
    # configured before it (the link is resolved at generation).
    set(test_allowed ${allowed})
    if(EXISTS "${TOVI_ROOT}/ToviTesting/CMakeLists.txt" AND NOT name STREQUAL "ToviTesting")
      list(APPEND ARG_TEST_DEPS ToviTesting)
      list(APPEND test_allowed "ToviTesting/")
    endif()
    foreach(dep IN LISTS ARG_TEST_DEPS)
      get_property(dep_allowed GLOBAL PROPERTY TOVI_ALLOWED_${dep})
      list(APPEND test_allowed ${dep_allowed})
    endforeach()
    list(REMOVE_DUPLICATES test_allowed)
    _tovi_check_includes(${name}_tests "${test_sources};${test_headers}" "${test_allowed}" TRUE)

    add_executable(${name}_tests ${test_sources} ${test_headers})
    target_compile_options(${name}_tests PRIVATE ${TOVI_WARNINGS})
    target_compile_definitions(${name}_tests PRIVATE
      TOVI_SOURCE_ROOT="${TOVI_ROOT}")
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} ${ARG_TEST_LIBS}
                          GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
