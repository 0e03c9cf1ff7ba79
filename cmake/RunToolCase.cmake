# One end-to-end case of a tool (the workbench, bench_table): runs the program
# on fixture files and compares its exit code, its stdout and its stderr with
# what is expected.
#
#   cmake -DPROGRAM=<program> -DWORKDIR=<fixtures> -DARGS="a|b|c"
#         -DEXPECTED=<dir>/<case> -DCODE=<exit code> -DACTUAL=<dir>/<case>
#         -DUPDATE_ENV=<variable> [-DSTDERR_REGEX=<regex>]
#         [-DMEMORY_LIMIT=<bytes> -DPRLIMIT=<prlimit>]
#         -P RunToolCase.cmake
#
# With MEMORY_LIMIT the program runs with its address space limited to that
# many bytes (prlimit --as).
#
# <case>.out is the expected stdout (absent: stdout must be empty), <case>.err
# the expected stderr (absent: stderr must be empty, or match STDERR_REGEX
# when that is not empty). The arguments are separated by "|". What the program
# printed is kept as ACTUAL.out and ACTUAL.err. With the environment variable
# named by UPDATE_ENV set to 1 the expected files are written from the run
# instead.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" arguments "${ARGS}")
set(limit "")
if(MEMORY_LIMIT)
  set(limit ${PRLIMIT} --as=${MEMORY_LIMIT} --)
endif()
execute_process(COMMAND ${limit} ${PROGRAM} ${arguments}
                WORKING_DIRECTORY ${WORKDIR}
                RESULT_VARIABLE code
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
get_filename_component(actual_dir ${ACTUAL} DIRECTORY)
file(MAKE_DIRECTORY ${actual_dir})
file(WRITE ${ACTUAL}.out "${out}")
file(WRITE ${ACTUAL}.err "${err}")

if("$ENV{${UPDATE_ENV}}" STREQUAL "1")
  foreach(stream out err)
    if("${${stream}}" STREQUAL "")
      file(REMOVE ${EXPECTED}.${stream})
    elseif(NOT (stream STREQUAL "err" AND NOT STDERR_REGEX STREQUAL ""))
      file(WRITE ${EXPECTED}.${stream} "${${stream}}")
    endif()
  endforeach()
endif()

set(failed "")
if(NOT code STREQUAL CODE)
  string(APPEND failed "exit code ${code}, expected ${CODE}\n")
endif()
foreach(stream out err)
  set(expected "")
  if(EXISTS ${EXPECTED}.${stream})
    file(READ ${EXPECTED}.${stream} expected)
  endif()
  if(stream STREQUAL "err" AND NOT STDERR_REGEX STREQUAL "")
    if(NOT err MATCHES "${STDERR_REGEX}")
      string(APPEND failed "stderr does not match ${STDERR_REGEX}:\n${err}\n")
    endif()
  elseif(NOT "${${stream}}" STREQUAL "${expected}")
    execute_process(COMMAND diff -u ${EXPECTED}.${stream} ${ACTUAL}.${stream}
                    OUTPUT_VARIABLE diff)
    if(NOT EXISTS ${EXPECTED}.${stream})
      set(diff "expected nothing, got:\n${${stream}}")
    endif()
    string(APPEND failed "std${stream} differs:\n${diff}\n")
  endif()
endforeach()
if(failed)
  get_filename_component(program_name ${PROGRAM} NAME)
  message(FATAL_ERROR "${program_name} ${arguments}\n${failed}")
endif()
