# The generator end to end: `generate` writes the same files for the same
# seed, every deliver set of the job it writes resolves, and lint finds
# nothing in the rule set but attributes no rule tests.
#
#   cmake -DPROGRAM=<brel_workbench> -DDIR=<scratch> -DEXPECTED=<file>
#         -P generate_case.cmake
#
# EXPECTED is what `generate` prints.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})

function(run expected_code)
  execute_process(COMMAND ${PROGRAM} ${ARGN} WORKING_DIRECTORY ${DIR}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code MATCHES "^(${expected_code})$" OR NOT err STREQUAL "")
    message(FATAL_ERROR "brel_workbench ${ARGN}: exit code ${code}, expected "
                        "${expected_code}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(options -n 64 --seed 5 --mix mixed --deliver-sets 64)
run(0 generate ${options} --rules-out rules.json --job-out job.json)
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "generate printed:\n${out}\nexpected:\n${expected}")
endif()
run(0 generate ${options} --rules-out again.json --job-out again-job.json)
foreach(pair "rules.json;again.json" "job.json;again-job.json")
  list(GET pair 0 first)
  list(GET pair 1 second)
  file(READ ${DIR}/${first} a)
  file(READ ${DIR}/${second} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${first} and ${second} differ for the same seed")
  endif()
endforeach()

run(0 resolve -r rules.json -j job.json)
set(summary "64 deliver sets: 32 clean, 32 resolved, 0 with contradictions left, 0 unresolvable\n")
string(FIND "${out}" "${summary}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "resolve of the generated job:\n${out}")
endif()

run("0|1" lint -r rules.json)
string(REGEX REPLACE "[^\n]*\\[unused-attribute\\]\n" "" rest "${out}")
if(NOT rest MATCHES "^lint: (no findings|0 errors, [0-9]+ warnings)\n$")
  message(FATAL_ERROR "lint of the generated rule set:\n${out}")
endif()
