# brel_host_library(<name> SOURCES ... [DEPS ...] [HEADERS ...])
# One library of the host layer: shared, default visibility (the host's own
# libraries export their interfaces), versioned with the project (its SONAME
# carries the major version), headers under the repository root so that users
# include "iface/<lib>/<header>.h". Installed and exported as kelv::<name>,
# with the HEADERS given (the directory's public headers, each installed under
# its own path, so that one in a subdirectory keeps it), or every header of
# the directory when none are.
function(brel_host_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;HEADERS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(kelv::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE brel_warnings)
  target_compile_definitions(${name} PRIVATE KELV_IFACE_BUILDING)
  install(TARGETS ${name} EXPORT kelv_brel_targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(ARG_HEADERS)
    list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(rel ${rel} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${rel})
  endforeach()
endfunction()

# brel_test_directory(<dir> DEPS ...)
# Every *.cpp of tests/<dir> becomes one test program test_<dir>; its tests
# are registered one by one with CTest. Every program ends by joining the
# active-object workers (brel_worker_check).
function(brel_test_directory dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${dir} ${sources})
  target_link_libraries(test_${dir} PRIVATE ${ARG_DEPS} brel_test_support
                        brel_worker_check GTest::gmock GTest::gtest
                        GTest::gtest_main brel_warnings)
  gtest_discover_tests(test_${dir} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 300)
endfunction()
