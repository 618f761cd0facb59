# The distribution's hardening flags (fortified string and memory functions, stack protection, a
# read-only relocation table bound at start), as Debian builds its own packages with them, for
# every optimised build: the package is packed from this build tree. The build type keeps choosing
# the optimisation and debug information.
option(GLIMRA_DISTRIBUTION_FLAGS "Build with the flags dpkg-buildflags gives (hardening=+all)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(GLIMRA_DISTRIBUTION_FLAGS AND DPKG_BUILDFLAGS AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9sg]?|g)$")
    list(JOIN flags " " distribution_${kind})
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${distribution_CPPFLAGS} ${distribution_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${distribution_LDFLAGS}")
  message(STATUS "Distribution flags: ${distribution_CPPFLAGS} ${distribution_CXXFLAGS} ${distribution_LDFLAGS}")
endif()
