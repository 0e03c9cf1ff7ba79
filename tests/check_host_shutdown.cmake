# Runs brel_host with the session-list traces on. Fails unless it exits with
# 0 and traced the client's remove job, which runs on the server's worker
# after the host has let go of the server: the host joins the worker before
# main returns, so that job always runs whole. With -DVALGRIND=<path> it also
# runs the host under valgrind, which then must find no block lost or
# possibly lost (a worker that outlives main leaves its thread's block).
# Run with -DHOST=<path of brel_host>.
execute_process(COMMAND ${HOST} --trace 2 RESULT_VARIABLE rc
                OUTPUT_QUIET ERROR_VARIABLE traces)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "brel_host exited with ${rc}:\n${traces}")
endif()
if(NOT traces MATCHES "Client \\(brel_host\\): CHServer::removeServerSession")
  message(FATAL_ERROR "the remove job's trace is missing:\n${traces}")
endif()
if(VALGRIND)
  execute_process(COMMAND ${VALGRIND} --quiet --leak-check=full
                          --errors-for-leak-kinds=definite,possible
                          --error-exitcode=9 ${HOST}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE report)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "valgrind (exit ${rc}):\n${report}")
  endif()
endif()
