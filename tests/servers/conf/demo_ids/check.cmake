# Each scenario here names an id that is not a multiple of 4: the demo
# servers must refuse it (exit 2, the id named on stderr) before listening.
foreach(case "user_id_9.ini;id 9 is not a multiple of 4"
             "user_id_0.ini;id 0 is not a multiple of 4"
             "roster_id_202.ini;roster id 202 is not a multiple of 4")
  list(GET case 0 file)
  list(GET case 1 expected)
  execute_process(COMMAND ${SERVERS} ${DIR}/${file} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "${file}: exit ${rc}, expected 2 (stdout: ${out})")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: stderr lacks \"${expected}\": ${err}")
  endif()
  if(out MATCHES "ready")
    message(FATAL_ERROR "${file}: the servers started")
  endif()
endforeach()
