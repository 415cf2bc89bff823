# Debian's hardening flags (dpkg-buildflags): stack protector, format checks,
# _FORTIFY_SOURCE, -z relro and -z now, for every build but Debug (the
# sanitizer build, where _FORTIFY_SOURCE needs the optimiser it lacks).
# Only the hardening: the optimisation and debug flags stay the build
# type's, and the source paths stay as they are so that a debugger finds
# the sources.
option(VELMORA_HARDENING "Compile and link with dpkg-buildflags' hardening flags" ON)
find_program(VELMORA_DPKG_BUILDFLAGS dpkg-buildflags)
if(VELMORA_HARDENING AND VELMORA_DPKG_BUILDFLAGS AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
              "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${VELMORA_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
