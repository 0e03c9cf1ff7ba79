# One end-to-end case of bench_table: runs the program on fixture files and
# compares its exit code, its stdout and its stderr with what is expected.
#
#   cmake -DPROGRAM=<bench_table> -DWORKDIR=<fixtures> -DARGS="a|b|c"
#         -DEXPECTED=<dir>/<case> -DCODE=<exit code> -DACTUAL=<dir>/<case>
#         -P run_case.cmake
#
# <case>.out is the expected stdout and <case>.err the expected stderr (an
# absent file: nothing). The arguments are separated by "|". What the
# program printed is kept as ACTUAL.out and ACTUAL.err. With
# BREL_BENCH_TABLE_UPDATE=1 in the environment the expected files are
# written from the run instead.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${arguments}
                WORKING_DIRECTORY ${WORKDIR}
                RESULT_VARIABLE code
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
get_filename_component(actual_dir ${ACTUAL} DIRECTORY)
file(MAKE_DIRECTORY ${actual_dir})
file(WRITE ${ACTUAL}.out "${out}")
file(WRITE ${ACTUAL}.err "${err}")

if("$ENV{BREL_BENCH_TABLE_UPDATE}" STREQUAL "1")
  foreach(stream out err)
    if("${${stream}}" STREQUAL "")
      file(REMOVE ${EXPECTED}.${stream})
    else()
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
  if(NOT "${${stream}}" STREQUAL "${expected}")
    execute_process(COMMAND diff -u ${EXPECTED}.${stream} ${ACTUAL}.${stream}
                    OUTPUT_VARIABLE diff)
    if(NOT EXISTS ${EXPECTED}.${stream})
      set(diff "expected nothing, got:\n${${stream}}")
    endif()
    string(APPEND failed "std${stream} differs:\n${diff}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "bench_table ${arguments}\n${failed}")
endif()
