# cmake -DNM=nm -DPLUGIN=x.so -P check_exports.cmake: fails unless the
# plug-in exports exactly the conduit entry points (the toolchain's own
# markers and sanitizer hooks aside).
set(expected CfgConduit ConfigureConduit GetConduitInfo GetConduitName GetConduitVersion
             OpenConduit _Z13GetMFCVersionv)
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${PLUGIN}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    set(name ${CMAKE_MATCH_1})
    if(NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start|__(asan|ubsan|tsan|sanitizer)_.*)$")
      list(APPEND found ${name})
    endif()
  endif()
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports: ${found}\nexpected: ${expected}")
endif()
