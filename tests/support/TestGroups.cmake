# Run by ctest as it starts (script mode), for one test program and one kind
# of its tests: lists the program's tests that FILTER selects and writes the
# ctest tests that run them to OUTPUT. The tests of one gtest suite run in
# one process, in parts of at most PER_PROCESS tests: a part is named after
# its suite ("Idioms/StorageScreens", "Idioms/StorageScreens[2/3]"), and a
# suite whose tests are shared between kinds adds its kind
# ("BookMarkScreens[peer]", "BookMarkScreens[screen-1/4]"). Suite names are
# unique across the programs, as the tests' names are. With PER_PROCESS 1 a
# test is named as gtest names it ("XvfbWalk.VisitsEveryHomeEntryByMouse…"). Each part gets LABELS, ENVIRONMENT and TIMEOUT,
# and a COST of WEIGHT a test, by which ctest starts the longest first.
#
# cmake -D EXECUTABLE=… -D FILTER=… -D KIND=… -D LABELS=… -D ENVIRONMENT=…
#       -D TIMEOUT=… -D PER_PROCESS=… -D WEIGHT=… -D OUTPUT=… -P TestGroups.cmake

# The program's tests ("Suite.Test" names) that filter selects, in its order.
# A program that cannot list them stands as one failing test that says why
# (PROGRAM_KIND_NOT_LISTED, asked again at the next run), as one that was not
# built does, and the others run.
function(tw_list_tests out filter)
  set(args --gtest_list_tests)
  if(filter)
    list(APPEND args "--gtest_filter=${filter}")
  endif()
  execute_process(COMMAND "${EXECUTABLE}" ${args} OUTPUT_VARIABLE listing RESULT_VARIABLE result
                  ERROR_VARIABLE errors TIMEOUT 300)
  if(NOT result EQUAL 0)
    get_filename_component(program "${EXECUTABLE}" NAME)
    set(test "${program}_${KIND}_NOT_LISTED")
    file(WRITE "${OUTPUT}.why" "${EXECUTABLE} could not list its tests (${result}):\n${listing}${errors}\n")
    file(WRITE "${OUTPUT}"
      "add_test([==[${test}]==] sh -c [==[cat \"$1\"; exit 1]==] sh [==[${OUTPUT}.why]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${LABELS}]==])\n")
    set(tw_unlisted TRUE PARENT_SCOPE)
    return()
  endif()
  # Comments after a test's name (its type or value) go below.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names)
  set(suite)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^  +(.+)$")
      list(APPEND names "${suite}.${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(tw_suite_of out name)
  string(REGEX REPLACE "\\.[^.]*$" "" suite "${name}")
  set(${out} "${suite}" PARENT_SCOPE)
endfunction()

file(REMOVE "${OUTPUT}.why")
tw_list_tests(selected "${FILTER}")
if(tw_unlisted)
  return()
endif()
tw_list_tests(all "")
if(tw_unlisted)
  return()
endif()

# A test gtest's way disabled (DISABLED_ before its name or its suite's)
# stands as a ctest test of its own that ctest lists as not run, disabled.
set(script "")
foreach(name IN LISTS selected)
  if(name MATCHES "(^|[./])DISABLED_")
    list(REMOVE_ITEM selected "${name}")
    list(REMOVE_ITEM all "${name}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${name}]==] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT}\n"
      "  ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  endif()
endforeach()

# The suites in the program's order, with their selected tests.
set(suites)
foreach(name IN LISTS selected)
  tw_suite_of(suite "${name}")
  string(MAKE_C_IDENTIFIER "${suite}" id)
  if(NOT DEFINED tests_${id})
    list(APPEND suites "${suite}")
    set(tests_${id})
  endif()
  list(APPEND tests_${id} "${name}")
endforeach()
foreach(name IN LISTS all)
  tw_suite_of(suite "${name}")
  string(MAKE_C_IDENTIFIER "${suite}" id)
  math(EXPR all_${id} "${all_${id}}+1")
endforeach()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" id)
  list(LENGTH tests_${id} count)
  set(kind "")
  if(NOT count EQUAL all_${id})
    set(kind "${KIND}")
  endif()
  math(EXPR parts "(${count} + ${PER_PROCESS} - 1) / ${PER_PROCESS}")
  foreach(part RANGE 1 ${parts})
    math(EXPR first "(${part} - 1) * ${PER_PROCESS}")
    list(SUBLIST tests_${id} ${first} ${PER_PROCESS} names)
    set(tag "${kind}")
    if(parts GREATER 1)
      set(tag "${part}/${parts}")
      if(kind)
        set(tag "${kind}-${tag}")
      endif()
    endif()
    set(test "${suite}")
    if(PER_PROCESS EQUAL 1)
      set(test "${names}")
    elseif(tag)
      set(test "${suite}[${tag}]")
    endif()
    list(JOIN names ":" filter)
    list(LENGTH names tests)
    math(EXPR cost "${tests} * ${WEIGHT}")
    string(APPEND script
      "add_test([==[${test}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT} COST ${cost}\n"
      "  ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  endforeach()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
