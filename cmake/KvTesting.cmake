include(GoogleTest)
find_package(GTest REQUIRED)
# kv_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [ENV K=V ...])
# Every test runs with no real serial port reachable and with its settings and data
# folders inside the build tree, never the user's own.
function(kv_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(home ${CMAKE_BINARY_DIR}/testenv/${name})
  file(MAKE_DIRECTORY ${home}/config ${home}/etc ${home}/data ${home}/runtime ${home}/cache)
  set(env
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
    ${T_ENV})
  # The environment goes through the emulator slot, which both test discovery and every
  # test run go through (a list-valued ENVIRONMENT property does not survive discovery).
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
