# Writes the Debian symbols file of the built library: every exported function, with the
# version that brought it (all of them came with the first packaged release).
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [A-Za-z_][A-Za-z0-9_]*" entries "${table}")
set(names)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9a-f]+ [TDBR] " "" name "${entry}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(text "${SONAME} ${PACKAGE} #MINVER#\n* Build-Depends-Package: ${DEV_PACKAGE}\n")
foreach(name IN LISTS names)
  string(APPEND text " ${name}@Base ${VERSION}\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
