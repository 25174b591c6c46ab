# libFuzzer targets, built with clang and AddressSanitizer + UndefinedBehaviorSanitizer
# in a separate build tree (build/fuzz), since the main build uses GCC.
#
#   kv_add_fuzz_target(NAME
#     SOURCES fuzz_entry.cpp ...      # the file with LLVMFuzzerTestOneInput, and any other
#     [LIBS lib ...]                  # our static libraries: their sources, include folders
#                                     # and definitions are compiled into the target again
#     [INCLUDES dir ...] [DEFINES def ...] [LINK -lfoo ...]
#     [SEEDS seed_program]            # a main-build program: `seed_program DIR` writes the
#                                     # seed corpus into DIR
#     [RUNS N])                       # inputs per test run (default 100000)
#
# Each target becomes the CTest test fuzz_NAME: it writes the seeds, then runs the target
# for exactly N inputs with a fixed seed; any sanitizer report or crash fails the test.
set(KV_FUZZ_DEFAULT_RUNS 100000)
set(_kv_fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
set(_kv_fuzz_root ${CMAKE_CURRENT_LIST_DIR})

# Whether clang can build and link a fuzz target here (checked once per build tree).
function(_kv_fuzz_probe)
  if(DEFINED CACHE{KV_FUZZ_WORKS})
    return()
  endif()
  find_program(KV_FUZZ_CXX NAMES clang++-14 clang++)
  find_program(KV_FUZZ_CC NAMES clang-14 clang)
  set(works OFF)
  if(KV_FUZZ_CXX AND KV_FUZZ_CC)
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/kv_fuzz_probe)
    file(WRITE ${probe}.cpp
      "#include <cstdint>\n#include <cstddef>\n"
      "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${KV_FUZZ_CXX} -std=c++20 -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
      set(works ON)
    endif()
  endif()
  set(KV_FUZZ_WORKS ${works} CACHE INTERNAL "clang can build libFuzzer targets")
  if(NOT works)
    message(WARNING "clang with the libFuzzer runtime not usable: fuzz targets are not built "
                    "(install clang and libclang-rt-14-dev)")
  endif()
endfunction()

if(KV_BUILD_FUZZ AND KV_BUILD_TESTS)
  _kv_fuzz_probe()
endif()

function(kv_add_fuzz_target name)
  if(NOT KV_BUILD_FUZZ OR NOT KV_BUILD_TESTS OR NOT KV_FUZZ_WORKS)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS;RUNS" "SOURCES;LIBS;INCLUDES;DEFINES;LINK" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS ${KV_FUZZ_DEFAULT_RUNS})
  endif()
  set(sources)
  foreach(s IN LISTS F_SOURCES)
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${s})
  endforeach()
  set(includes)
  foreach(d IN LISTS F_INCLUDES)
    get_filename_component(d ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND includes ${d})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KV_FUZZ_TARGETS ${name})
  set_property(GLOBAL PROPERTY KV_FUZZ_${name}_SOURCES ${sources})
  set_property(GLOBAL PROPERTY KV_FUZZ_${name}_LIBS ${F_LIBS})
  set_property(GLOBAL PROPERTY KV_FUZZ_${name}_INCLUDES ${includes})
  set_property(GLOBAL PROPERTY KV_FUZZ_${name}_DEFINES ${F_DEFINES})
  set_property(GLOBAL PROPERTY KV_FUZZ_${name}_LINK ${F_LINK})

  set(work ${_kv_fuzz_dir}/runs/${name})
  set(seeder "")
  if(F_SEEDS)
    set(seeder "$<TARGET_FILE:${F_SEEDS}>")
  endif()
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -DFUZZER=${_kv_fuzz_dir}/bin/${name} -DSEEDER=${seeder}
            -DWORK=${work} -DRUNS=${F_RUNS} -P ${_kv_fuzz_root}/KvFuzzRun.cmake)
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()

# Our own libraries behind a target, with their sources, include folders and definitions.
# Generator expressions and imported targets other than plain link items are left out.
function(_kv_fuzz_collect target sources includes defines links)
  set(seen "${ARGN}")
  set(out_s ${${sources}})
  set(out_i ${${includes}})
  set(out_d ${${defines}})
  set(out_l ${${links}})
  if(NOT TARGET ${target})
    if(NOT target MATCHES "^\\$<")
      list(APPEND out_l ${target})
    endif()
  else()
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    set(props INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    set(deps_props INTERFACE_LINK_LIBRARIES)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(dir ${target} SOURCE_DIR)
      get_target_property(srcs ${target} SOURCES)
      foreach(s IN LISTS srcs)
        if(NOT s MATCHES "^\\$<")
          get_filename_component(s ${s} ABSOLUTE BASE_DIR ${dir})
          list(APPEND out_s ${s})
        endif()
      endforeach()
      list(APPEND props INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
      list(APPEND deps_props LINK_LIBRARIES)
    endif()
    foreach(p IN LISTS props)
      get_target_property(values ${target} ${p})
      foreach(v IN LISTS values)
        if(v AND NOT v MATCHES "\\$<")
          if(p MATCHES "INCLUDE")
            list(APPEND out_i ${v})
          else()
            list(APPEND out_d ${v})
          endif()
        endif()
      endforeach()
    endforeach()
    if(imported)
      get_target_property(loc ${target} INTERFACE_LINK_LIBRARIES)
      foreach(v IN LISTS loc)
        if(v AND NOT TARGET ${v} AND NOT v MATCHES "\\$<")
          list(APPEND out_l ${v})
        endif()
      endforeach()
    else()
      foreach(p IN LISTS deps_props)
        get_target_property(deps ${target} ${p})
        foreach(dep IN LISTS deps)
          if(dep AND NOT dep IN_LIST seen)
            list(APPEND seen ${dep})
            _kv_fuzz_collect(${dep} out_s out_i out_d out_l ${seen})
          endif()
        endforeach()
      endforeach()
    endif()
  endif()
  set(${sources} ${out_s} PARENT_SCOPE)
  set(${includes} ${out_i} PARENT_SCOPE)
  set(${defines} ${out_d} PARENT_SCOPE)
  set(${links} ${out_l} PARENT_SCOPE)
endfunction()

# Run at the end of the top-level configure, when every target exists: writes the target
# list for the clang tree and adds that tree as an external project of the main build.
function(_kv_fuzz_finish)
  get_property(targets GLOBAL PROPERTY KV_FUZZ_TARGETS)
  if(NOT targets)
    return()
  endif()
  set(content "# Generated by KvFuzzing.cmake\n")
  foreach(name IN LISTS targets)
    foreach(what SOURCES LIBS INCLUDES DEFINES LINK)
      get_property(${what} GLOBAL PROPERTY KV_FUZZ_${name}_${what})
    endforeach()
    foreach(lib IN LISTS LIBS)
      _kv_fuzz_collect(${lib} SOURCES INCLUDES DEFINES LINK)
    endforeach()
    foreach(list SOURCES INCLUDES DEFINES LINK)
      list(REMOVE_DUPLICATES ${list})
    endforeach()
    string(APPEND content "kv_fuzz_executable(${name}\n  SOURCES ${SOURCES}\n"
                          "  INCLUDES ${INCLUDES}\n  DEFINES ${DEFINES}\n  LINK ${LINK})\n")
  endforeach()
  set(list_file ${_kv_fuzz_dir}/targets.cmake)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}" @ONLY)

  include(ExternalProject)
  ExternalProject_Add(kv_fuzz
    SOURCE_DIR ${_kv_fuzz_root}/fuzz
    BINARY_DIR ${_kv_fuzz_dir}/tree
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DCMAKE_C_COMPILER=${KV_FUZZ_CC} -DCMAKE_CXX_COMPILER=${KV_FUZZ_CXX}
               -DKV_FUZZ_TARGETS=${list_file} -DKV_FUZZ_BIN=${_kv_fuzz_dir}/bin
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
endfunction()

if(KV_BUILD_FUZZ AND KV_BUILD_TESTS AND KV_FUZZ_WORKS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kv_fuzz_finish)
endif()
