# Fails unless the module's shared library exports exactly the two server
# factories. Run with -DLIBRARY=<path of libbrel_server.so>.
execute_process(COMMAND nm -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <type> <name>"
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  # Sanitizer runtimes and the C runtime add symbols of their own.
  if(name MATCHES "^(_init|_fini|__asan|__ubsan|__tsan|__sanitizer|___asan|__odr_asan|_edata|_end|__bss_start)")
    continue()
  endif()
  list(APPEND found "${name}")
endforeach()
set(expected
  "kelv::dorvani::brel::BuilderServer::Construct()"
  "kelv::dorvani::brel::CHServer::Construct()")
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
