# velmora_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [TIMEOUT s] [LABELS l...])
# One test program per library; every test links the shared test support.
# Labels let a run leave groups out: office (needs LibreOffice), window (Qt
# widgets offscreen), faults (real faults: other users, full disks, races),
# package (builds and unpacks the Debian packages).
find_package(GTest REQUIRED)
include(GoogleTest)

function(velmora_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} velmora_test_support GTest::gtest GTest::gtest_main)
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(JOIN T_LABELS ";" labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  # Test names without their parameter values: stable for -R, and no byte dumps.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()
