# Helpers that keep every layer built the same way: one static library per folder, strict warnings.
# A layer whose state must exist once per process (the platform runtime) is built SHARED instead.

set(HALQ_WARNINGS -Wall -Wextra -Werror)

# A test case's time limit in seconds. Under the thread sanitizer, whose memcpy checks every byte,
# the codec cases that build and split long bodies take minutes.
if(HALQ_TSAN)
  set(HALQ_TEST_TIMEOUT 900)
else()
  set(HALQ_TEST_TIMEOUT 120)
endif()

# A test program's own source is a large table of cases over the driver's headers, and at -O2 it
# costs a third more to compile than at -O1 while running no faster for what it checks; the driver
# it links keeps the build type's optimization.
set(HALQ_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

# halq_add_layer(<target> <folder> [SHARED] [SUBDIRS ...] [DEPS ...]): every *.cpp directly in the
# folder and in each named subfolder (the areas of one large layer), except main.cpp.
function(halq_add_layer target dir)
  cmake_parse_arguments(ARG "SHARED" "" "SUBDIRS;DEPS" ${ARGN})
  set(patterns ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/${dir}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    if(ARG_SHARED)
      add_library(${target} SHARED ${sources})
    else()
      add_library(${target} STATIC ${sources})
    endif()
    target_compile_options(${target} PRIVATE ${HALQ_WARNINGS})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/host ${CMAKE_SOURCE_DIR}/host/driver/lib)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/host ${CMAKE_SOURCE_DIR}/host/driver/lib)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# End-to-end cases that also carry the label sanitize, so that `make test-sanitize` runs them with
# the unit tests: threads that race a Close, Reset or Abort against a waiting read or a delivering
# callback, where a use after free would show. Entries are <program>:<Suite.Case>. The DDS
# teardown case is not among them: the system's DDS library itself trips the sanitizer's
# new/delete size check when a reader is deleted.
set(HALQ_SANITIZE_CASES
    ClientQueue_test:ClientQueueTest.RecordsPutBackByReadersOnSeveralThreadsStayQueuedInOrder
    PacketAssembler_test:PacketAssemblerTest.AStreamIdChangeWhileACardThreadWakesAWaitingReaderGoesThrough
    DDSDataReceiver_test:DDSDataReceiverTest.PassesPutBackByReadersOnSeveralThreadsStayQueuedInOrder
    ImpDsaTach_e2e_test:TachE2eTest.CloseOrResetEndsAWaitingRead
    StreamingCallbacks_e2e_test:StreamingCallbacksE2e.AMeasurementStreamReachesTheCallbackOneRecordPerCall
    StreamingCallbacks_e2e_test:StreamingCallbacksE2e.DeletingTheRootWaitsForASinkThatReadsTheMeasurement
    FrozenModule_e2e_test:Roads/RoadsE2e.AnAbortFromAnotherThreadEndsAnEndlessWaitOnAHealthyModulePromptly/HttpControlDataPorts
    FrozenModule_e2e_test:Roads/RoadsE2e.ACloseFromAnotherThreadEndsAnEndlessWaitOnAHealthyModuleWithMessage12/HttpControlDataPorts
    FrozenModule_e2e_test:Roads/RoadsE2e.AResetFromAnotherThreadEndsAnEndlessWaitOnAHealthyModuleAsAnAbortDoes/HttpControlDataPorts
    HalqDsaStreaming_e2e_test:HalqDsaStreamingE2e.ACloseOrResetArrivingWhileAStopWaitsForTheCallbackThreadGetsIn
    ClientManagerLnpStops_e2e_test:ClientManagerLnpStops.AProbeWaitingOnAFrozenPeerGivesWayToAStopFromAnotherThread
    ChannelRaces_e2e_test:ChannelRaces.ChannelsEnabledDuringTheDriverObjectsRebuildsLeaveTheActiveCardsAtTheLastWrite
    CrossThreadWaits_e2e_test:CrossThreadStops.AStopGoesBeforeTheInitiatesOfThreadsThatKeepStartingMeasurements
    ImpDsaStreamingData_e2e_test:StreamingE2eTest.AfterAnInitiateTheMemoryReadsHandOutOnlyTheNewMeasurementsRecords)

# halq_test_programs(<label> <targets...>): the targets that the tests of a label run, so that
# the build target halq_tests_<label> (made by halq_add_label_targets) builds them and nothing
# else. halq_add_tests names its programs itself; a test added by hand with add_test names here
# what its command runs.
function(halq_test_programs label)
  set_property(GLOBAL APPEND PROPERTY HALQ_TEST_PROGRAMS_${label} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY HALQ_TEST_LABELS ${label})
endfunction()

# halq_add_label_targets(): one target halq_tests_<label> per label named so far, building the
# programs that label's tests run (`make test-sanitize` builds only the unit and sanitize ones),
# and halq_tests, building those of every label: what `make test` builds, so that it leaves out
# the benchmarks, which no test runs. Called once every layer has added its tests.
function(halq_add_label_targets)
  get_property(labels GLOBAL PROPERTY HALQ_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  add_custom_target(halq_tests)
  foreach(label ${labels})
    get_property(programs GLOBAL PROPERTY HALQ_TEST_PROGRAMS_${label})
    list(REMOVE_DUPLICATES programs)
    add_custom_target(halq_tests_${label})
    add_dependencies(halq_tests_${label} ${programs})
    add_dependencies(halq_tests halq_tests_${label})
  endforeach()
endfunction()

# halq_add_tests(<folder> <libs...>): one test program per *_test.cpp, so a slow or crashing case
# names its file. Files ending in _e2e_test.cpp carry the label e2e (they start a simulator),
# the others the label unit; the cases in HALQ_SANITIZE_CASES also carry sanitize.
function(halq_add_tests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(exe ${name})
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE ${HALQ_WARNINGS} ${HALQ_TEST_OPTIMIZATION})
    target_link_libraries(${exe} PRIVATE ${ARGN} halq_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    if(name MATCHES "_e2e_test$")
      set(label e2e)
    else()
      set(label unit)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
                         PROPERTIES LABELS ${label} TIMEOUT ${HALQ_TEST_TIMEOUT})
    halq_test_programs(${label} ${exe})
    set(chosen "")
    foreach(entry ${HALQ_SANITIZE_CASES})
      if(entry MATCHES "^${exe}:(.+)$")
        list(APPEND chosen ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(chosen)
      halq_test_programs(sanitize ${exe})
      # Read by ctest after the discovered tests' own file, whose labels this extends.
      list(JOIN chosen " " names)
      set(script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_sanitize_labels.cmake)
      string(CONCAT content "if(EXISTS \"$<TARGET_FILE:${exe}>\")\n"
             "  set_tests_properties(${names} PROPERTIES LABELS \"${label};sanitize\")\n"
             "endif()\n")
      file(GENERATE OUTPUT ${script} CONTENT "${content}")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    endif()
  endforeach()
endfunction()

# halq_add_compile_faults(<prefix> <source> <entries...>): the static checks of a table's expansion,
# one test <prefix>.<name> per entry "<name>|<number>|<expected>". Each compiles <source> with
# HALQ_FAULT=<number> and passes when the compiler's output matches <expected>, the check's own
# message; the entry without one (number 0, no fault) must compile, so each failure is the check's.
function(halq_add_compile_faults prefix source)
  foreach(entry ${ARGN})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 number)
    list(GET fields 2 expected)
    add_test(NAME ${prefix}.${name}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only ${HALQ_WARNINGS} -DHALQ_FAULT=${number}
                     -I${CMAKE_SOURCE_DIR}/host -I${CMAKE_SOURCE_DIR}/host/driver -I${CMAKE_SOURCE_DIR}/host/driver/lib
                     ${source})
    set_tests_properties(${prefix}.${name} PROPERTIES LABELS unit TIMEOUT ${HALQ_TEST_TIMEOUT})
    if(expected)
      set_tests_properties(${prefix}.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
    endif()
  endforeach()
endfunction()

# halq_write_link_graph(<file>): every library target of the project, one "library <target>" line
# each, and one "link <target> <item>" line per item it links, read by the layer test
# (cmake/CheckLayers.py). Called once every target has its links.
function(halq_write_link_graph file)
  set(lines "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "_LIBRARY$")
        continue()
      endif()
      string(APPEND lines "library ${target}\n")
      set(links "")
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${target} ${property})
        if(items)
          list(APPEND links ${items})
        endif()
      endforeach()
      list(REMOVE_DUPLICATES links)
      foreach(item IN LISTS links)
        string(APPEND lines "link ${target} ${item}\n")
      endforeach()
    endforeach()
  endwhile()
  file(WRITE ${file} "${lines}")
endfunction()
