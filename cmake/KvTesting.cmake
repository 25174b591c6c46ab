include(GoogleTest)
find_package(GTest REQUIRED)
# The environment of every test: no real serial port reachable, its settings and data
# folders inside the build tree, never the user's own.
function(kv_test_environment name out)
  set(home ${CMAKE_BINARY_DIR}/testenv/${name})
  file(MAKE_DIRECTORY ${home}/config ${home}/etc ${home}/data ${home}/runtime ${home}/cache)
  set(${out}
    "KV_SERIAL_PORTS="
    "KV_VIRTUAL_DEVICES="
    "XDG_CONFIG_HOME=${home}/config"
    "XDG_CONFIG_DIRS=${home}/etc"
    "XDG_DATA_HOME=${home}/data"
    "XDG_RUNTIME_DIR=${home}/runtime"
    "XDG_CACHE_HOME=${home}/cache"
    "QT_QPA_PLATFORM=offscreen"
    "KVSIM=${CMAKE_BINARY_DIR}/bin/kvsim"
    "QTX=${CMAKE_BINARY_DIR}/bin/qtx"
    "KV_LIBRARY=${CMAKE_BINARY_DIR}/bin/libKV_Standard.so"
    ${ARGN} PARENT_SCOPE)
endfunction()

# kv_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [ENV K=V ...])
function(kv_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  kv_test_environment(${name} env ${T_ENV})
  # The environment goes through the emulator slot, which both test discovery and every
  # test run go through (a list-valued ENVIRONMENT property does not survive discovery).
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# kv_add_x11_gtest(NAME SOURCES ... LIBS ... [ENV K=V ...])
# Tests driven by real pointer and key events on a virtual X display: the whole suite runs
# in one process on one display of its own, once under a window manager (icewm) and once
# without any, as ctest entries NAME.icewm and NAME.no_wm.
function(kv_add_x11_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  foreach(wm icewm no_wm)
    kv_test_environment(${name}.${wm} env ${T_ENV} "QT_QPA_PLATFORM=xcb")
    set(manager "")
    if(wm STREQUAL "icewm")
      set(manager --wm icewm)
    endif()
    add_test(NAME ${name}.${wm}
      COMMAND /usr/bin/env ${env} ${PROJECT_SOURCE_DIR}/tests/support/with_xvfb ${manager} --
              $<TARGET_FILE:${name}>)
    set_tests_properties(${name}.${wm} PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
