# One short fuzz run: fresh work folder, seeds from the seed program, then exactly RUNS
# inputs with a fixed seed. cmake -DFUZZER=... -DSEEDER=... -DWORK=... -DRUNS=N -P this
if(NOT EXISTS "${FUZZER}")
  message(FATAL_ERROR "fuzz target not built: ${FUZZER}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/seeds" "${WORK}/artifacts")
if(SEEDER)
  execute_process(COMMAND "${SEEDER}" "${WORK}/seeds" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "seed program failed: ${result}")
  endif()
endif()
execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -print_final_stats=1
          -artifact_prefix=${WORK}/artifacts/ "${WORK}/corpus" "${WORK}/seeds"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz target reported a finding (exit ${result}); see ${WORK}/artifacts")
endif()
