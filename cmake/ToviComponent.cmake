# tovi_component(NAME [DIR dir] [DEPS components...] [LIBS libraries...])
#
# Builds a static library from the .cpp files of DIR (default: NAME, tests/
# excluded) and, when DIR/tests holds .cpp files, a GoogleTest executable
# NAME_tests registered with ctest.
#
# The dependency direction is enforced at configure time: a source or header
# of the component may include only its own headers and those of the
# components in DEPS (and, transitively, what they may include).
set(TOVI_ROOT "${CMAKE_SOURCE_DIR}")
set(TOVI_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string
  # operations when optimising (GCC bug 105329).
  list(APPEND TOVI_WARNINGS -Wno-restrict)
endif()

function(tovi_component name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  set(dir "${TOVI_ROOT}/${ARG_DIR}")

  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")

  # Which include prefixes this component may use.
  set(allowed "${ARG_DIR}/")
  foreach(dep IN LISTS ARG_DEPS)
    get_property(dep_allowed GLOBAL PROPERTY TOVI_ALLOWED_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY TOVI_ALLOWED_${name} "${allowed}")

  foreach(file IN LISTS sources headers)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"Tovi[A-Za-z]*/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${path}" "${prefix}" at)
        if(at EQUAL 0)
          # A component's own prefix does not open its sub-folders that are
          # components of their own (ToviPlatform/Desktop, ToviPlatform/Sim).
          string(LENGTH "${prefix}" plen)
          string(SUBSTRING "${path}" ${plen} -1 rest)
          if(NOT rest MATCHES "/")
            set(ok TRUE)
          endif()
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH rel "${TOVI_ROOT}" "${file}")
        message(FATAL_ERROR "${rel} includes \"${path}\", but ${name} may only stand on: ${allowed}")
      endif()
    endforeach()
  endforeach()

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

  file(GLOB test_sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_compile_options(${name}_tests PRIVATE ${TOVI_WARNINGS})
    target_compile_definitions(${name}_tests PRIVATE
      TOVI_TEST_DATA="${dir}/tests/data"
      TOVI_SOURCE_ROOT="${TOVI_ROOT}")
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
