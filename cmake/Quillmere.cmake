# quill_folder_library(<name> [DEPS ...] [SYSTEM_DEPS ...]): the folder's one static library, built
# from every .cpp in the folder. DEPS name other folders' libraries (linked when they exist);
# SYSTEM_DEPS are imported targets or plain library names. Headers are included by their path below
# src/ (e.g. #include "core/Format.h").
function(quill_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)  # a folder whose units are headers only, so far
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep})
      target_link_libraries(${name} ${scope} ${dep})
    endif()
  endforeach()
  if(ARG_SYSTEM_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_SYSTEM_DEPS})
  endif()
endfunction()

# quill_folder_tests(<prefix> DEPS ...): one GoogleTest executable per .cpp in the test folder, named
# <prefix>_<file>, registered with ctest. Fixtures are found through QUILL_TEST_DATA (the source tree's
# tests/ folder) and QUILL_BUILD_DIR. Every test runs through QUILL_TEST_ENV, beside the planted
# installed server (quill_installed_server_tests).
function(quill_folder_tests prefix)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  include(GoogleTest)
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WE)
    set(name ${prefix}_${stem})
    add_executable(${name} ${source})
    foreach(dep IN LISTS ARG_DEPS)
      if(TARGET ${dep})
        target_link_libraries(${name} PRIVATE ${dep})
      endif()
    endforeach()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE QUILL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests"
                                               QUILL_BUILD_DIR="${CMAKE_BINARY_DIR}")
    # The emulator prefixes every run of the executable, the listing of its tests included.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${QUILL_TEST_ENV})
    # The label (the folder's prefix) lets a run pick whole folders, as the sanitizer runs do.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TZ=Europe/Warsaw" FIXTURES_REQUIRED InstalledServer
                                    LABELS ${prefix})
  endforeach()
endfunction()

# The environment of every test (tests/installed-server.sh): ProgramData, ZEQ_MACHINE_ROOT and HOME in
# the build folder, where an installed server is planted before the tests and checked after them, so a
# test that forgets its own folders neither reads nor writes a real server's. Sets QUILL_TEST_ENV, the
# command that runs a program in that environment.
function(quill_installed_server_tests)
  set(folder ${CMAKE_BINARY_DIR}/installed-server)
  set(script ${CMAKE_SOURCE_DIR}/tests/installed-server.sh)
  set(launcher ${CMAKE_BINARY_DIR}/test-env)
  file(WRITE ${launcher} "#!/bin/sh\nexec /bin/bash '${script}' run '${folder}' \"$@\"\n")
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  set(QUILL_TEST_ENV ${launcher} PARENT_SCOPE)
  add_test(NAME installed_server_Plant COMMAND /bin/bash ${script} plant ${folder})
  add_test(NAME installed_server_LeftAsPlanted COMMAND /bin/bash ${script} check ${folder})
  set_tests_properties(installed_server_Plant PROPERTIES FIXTURES_SETUP InstalledServer)
  set_tests_properties(installed_server_LeftAsPlanted PROPERTIES FIXTURES_CLEANUP InstalledServer)
  # .ci/run's guard of the real folders, with a stand-in suite against folders of its own.
  add_test(NAME ci_run_GuardNamesFilesTheSuiteChanged
           COMMAND /bin/bash ${CMAKE_SOURCE_DIR}/tests/ci-run-guard.sh ${CMAKE_SOURCE_DIR}/.ci/run)
endfunction()
