# Configures small trees with tovi_component and checks which include
# layouts the dependency check accepts and which it refuses, with what words.
#   cmake -DTOVI_CMAKE_DIR=<repo>/cmake -DWORK=<scratch dir> -P IncludeCheckTest.cmake
cmake_minimum_required(VERSION 3.25)

set(failures 0)

# Writes a tree from pairs of (path, text) into `root`, with a top-level
# CMakeLists.txt holding `body` after the component machinery is included.
function(write_tree root body)
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  file(WRITE "${root}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(Fixture LANGUAGES CXX)\ninclude(GoogleTest)\n"
       "include(\"${TOVI_CMAKE_DIR}/ToviComponent.cmake\")\n${body}\n")
  set(files ${ARGN})
  list(LENGTH files n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET files ${i} path)
    list(GET files ${j} text)
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
endfunction()

# Configures `root`; `expect` is ACCEPT or the words the refusal must hold.
function(expect_configure label root expect)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${root}" -B "${root}/build" -G Ninja
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(ok TRUE)
  if(expect STREQUAL "ACCEPT")
    if(NOT rc EQUAL 0)
      set(ok FALSE)
    endif()
  else()
    if(rc EQUAL 0)
      set(ok FALSE)
    endif()
    foreach(words IN LISTS expect)
      string(FIND "${err}" "${words}" at)
      if(at EQUAL -1)
        set(ok FALSE)
      endif()
    endforeach()
  endif()
  if(ok)
    message(STATUS "pass: ${label}")
  else()
    message(STATUS "FAIL: ${label} (exit ${rc})\n${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

set(two_folders "tovi_component(ToviComp FOLDERS Low High)\ntovi_check_folders()")

write_tree("${WORK}/down" "${two_folders}"
  "ToviComp/Low/A.h" "#pragma once"
  "ToviComp/Low/A.cpp" "#include \"ToviComp/Low/A.h\""
  "ToviComp/High/B.cpp" "#include \"ToviComp/Low/A.h\"")
expect_configure("a folder includes one below it" "${WORK}/down" ACCEPT)

write_tree("${WORK}/up" "${two_folders}"
  "ToviComp/Low/A.cpp" "#include \"ToviComp/High/B.h\""
  "ToviComp/High/B.h" "#pragma once")
expect_configure("a folder includes one above it" "${WORK}/up"
  "ToviComp/Low/A.cpp includes \"ToviComp/High/B.h\";ToviComp/Low/ stands below ToviComp/High/")

write_tree("${WORK}/uptest" "${two_folders}"
  "ToviComp/Low/A.cpp" "int a;"
  "ToviComp/Low/tests/ATests.cpp" "#include \"ToviComp/High/B.h\""
  "ToviComp/High/B.h" "#pragma once")
expect_configure("a folder's tests include a folder above it" "${WORK}/uptest"
  "ToviComp/Low/tests/ATests.cpp includes \"ToviComp/High/B.h\";stands below")

write_tree("${WORK}/undeclared" "${two_folders}"
  "ToviComp/Low/A.cpp" "int a;"
  "ToviComp/High/B.cpp" "int b;"
  "ToviComp/Other/C.cpp" "int c;")
expect_configure("a folder missing from FOLDERS" "${WORK}/undeclared"
  "ToviComp/Other is not among the FOLDERS of ToviComp")

write_tree("${WORK}/root" "${two_folders}"
  "ToviComp/Low/A.cpp" "int a;"
  "ToviComp/High/B.cpp" "int b;"
  "ToviComp/Loose.cpp" "int l;")
expect_configure("a file outside the declared folders" "${WORK}/root"
  "ToviComp/Loose.cpp lies outside the FOLDERS of ToviComp")

write_tree("${WORK}/nodep" "tovi_component(ToviBase FOLDERS Core)\ntovi_component(ToviTop FOLDERS Main)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviTop/Main/Y.cpp" "#include \"ToviBase/Core/X.h\"")
expect_configure("a component that is not a dependency" "${WORK}/nodep"
  "ToviTop/Main/Y.cpp includes \"ToviBase/Core/X.h\": not a declared dependency")

write_tree("${WORK}/dep" "tovi_component(ToviBase FOLDERS Core)\ntovi_component(ToviTop FOLDERS Main DEPS ToviBase)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviTop/Main/Y.cpp" "#include \"ToviBase/Core/X.h\"")
expect_configure("a declared dependency, whatever its folder" "${WORK}/dep" ACCEPT)

write_tree("${WORK}/inner" "tovi_component(ToviBase FOLDERS Core)\ntovi_component(ToviInner DIR ToviBase/ToviInner)\ntovi_check_folders()"
  "ToviBase/Core/X.cpp" "#include \"ToviBase/ToviInner/I.h\""
  "ToviBase/ToviInner/I.h" "#pragma once"
  "ToviBase/ToviInner/I.cpp" "int i;")
expect_configure("a component inside another's folder is not the outer's" "${WORK}/inner"
  "ToviBase/Core/X.cpp includes \"ToviBase/ToviInner/I.h\": not a declared dependency")

write_tree("${WORK}/internal" "${two_folders}"
  "ToviComp/Low/internal/P.h" "#pragma once"
  "ToviComp/Low/A.cpp" "#include \"ToviComp/Low/internal/P.h\""
  "ToviComp/High/B.cpp" "#include \"ToviComp/Low/internal/P.h\"")
expect_configure("another folder's internal header" "${WORK}/internal"
  "ToviComp/High/B.cpp includes \"ToviComp/Low/internal/P.h\": another folder's internal/ header")

set(three_deep "tovi_component(ToviBase FOLDERS Core)\ntovi_component(ToviMid FOLDERS Main DEPS ToviBase)")
write_tree("${WORK}/transitive" "${three_deep}\ntovi_component(ToviTop FOLDERS Main DEPS ToviMid)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviMid/Main/M.h" "#include \"ToviBase/Core/X.h\""
  "ToviMid/Main/M.cpp" "int m;"
  "ToviTop/Main/Y.cpp" "#include \"ToviMid/Main/M.h\"\n#include \"ToviBase/Core/X.h\"")
expect_configure("a dependency's dependency" "${WORK}/transitive"
  "ToviTop/Main/Y.cpp includes \"ToviBase/Core/X.h\": a dependency's dependency, not named in DEPS")

write_tree("${WORK}/transitivetest" "${three_deep}\ntovi_component(ToviTop FOLDERS Main DEPS ToviMid)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviMid/Main/M.cpp" "int m;"
  "ToviTop/Main/Y.cpp" "int y;"
  "ToviTop/Main/tests/YTests.cpp" "#include \"ToviBase/Core/X.h\"")
expect_configure("a test includes a dependency's dependency" "${WORK}/transitivetest"
  "ToviTop/Main/tests/YTests.cpp includes \"ToviBase/Core/X.h\": a dependency's dependency")

write_tree("${WORK}/bothnamed" "${three_deep}\ntovi_component(ToviTop FOLDERS Main DEPS ToviMid ToviBase)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviMid/Main/M.h" "#pragma once"
  "ToviMid/Main/M.cpp" "int m;"
  "ToviTop/Main/Y.cpp" "#include \"ToviMid/Main/M.h\"\n#include \"ToviBase/Core/X.h\"")
expect_configure("both components named" "${WORK}/bothnamed" ACCEPT)

set(faced "tovi_component(ToviBase FOLDERS Core Face)\ntovi_component(ToviTop FOLDERS Main DEPS ToviBase/Face)")
write_tree("${WORK}/face" "${faced}"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviBase/Face/F.h" "#include \"ToviBase/Core/X.h\""
  "ToviTop/Main/Y.cpp" "#include \"ToviBase/Face/F.h\"")
expect_configure("a dependency through the folder named" "${WORK}/face" ACCEPT)

write_tree("${WORK}/pastface" "${faced}"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviBase/Face/F.h" "#pragma once"
  "ToviTop/Main/Y.cpp" "#include \"ToviBase/Face/F.h\"\n#include \"ToviBase/Core/X.h\"")
expect_configure("a dependency past the folder named" "${WORK}/pastface"
  "ToviTop/Main/Y.cpp includes \"ToviBase/Core/X.h\": a folder its DEPS entries leave out")

write_tree("${WORK}/noface" "tovi_component(ToviBase FOLDERS Core)\ntovi_component(ToviTop FOLDERS Main DEPS ToviBase/Face)"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviTop/Main/Y.cpp" "int y;")
expect_configure("a dependency through a folder it does not have" "${WORK}/noface"
  "the dependency ToviBase/Face names no folder of ToviBase")

write_tree("${WORK}/known"
  "tovi_component(ToviBase FOLDERS Core Face)\ntovi_component(ToviTop FOLDERS Main DEPS ToviBase/Face KNOWN_BREACHES ToviTop/Main/Y.cpp:ToviBase/Core/X.h)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviBase/Face/F.h" "#pragma once"
  "ToviTop/Main/Y.cpp" "#include \"ToviBase/Face/F.h\"\n#include \"ToviBase/Core/X.h\"")
expect_configure("a known breach let through" "${WORK}/known" ACCEPT)

write_tree("${WORK}/knownother"
  "tovi_component(ToviBase FOLDERS Core Face)\ntovi_component(ToviTop FOLDERS Main DEPS ToviBase/Face KNOWN_BREACHES ToviTop/Main/Y.cpp:ToviBase/Core/X.h)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviBase/Core/Z.h" "#pragma once"
  "ToviBase/Face/F.h" "#pragma once"
  "ToviTop/Main/Y.cpp" "#include \"ToviBase/Core/X.h\""
  "ToviTop/Main/W.cpp" "#include \"ToviBase/Core/Z.h\"")
expect_configure("a new breach beside a known one" "${WORK}/knownother"
  "ToviTop/Main/W.cpp includes \"ToviBase/Core/Z.h\": a folder its DEPS entries leave out")

write_tree("${WORK}/mended"
  "tovi_component(ToviBase FOLDERS Core Face)\ntovi_component(ToviTop FOLDERS Main DEPS ToviBase/Face KNOWN_BREACHES ToviTop/Main/Y.cpp:ToviBase/Core/X.h)"
  "ToviBase/Core/X.h" "#pragma once"
  "ToviBase/Core/X.cpp" "int x;"
  "ToviBase/Face/F.h" "#pragma once"
  "ToviTop/Main/Y.cpp" "#include \"ToviBase/Face/F.h\"")
expect_configure("a known breach that is mended" "${WORK}/mended"
  "ToviTop lists known breaches of the include rules that are no longer there;ToviTop/Main/Y.cpp:ToviBase/Core/X.h")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include-check cases failed")
endif()
