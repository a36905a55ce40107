# SPDX-License-Identifier: BSD-2-Clause
# Compiles and links with the flags that Debian's own package builds use,
# as dpkg-buildflags gives them on this machine, so that the package is
# hardened as Debian's packages are without the flags written out here:
# every hardening feature (hardening=+all), unless DEB_BUILD_MAINT_OPTIONS
# in the environment asks for others. They go before the build type's own
# flags, whose -O3 stands.
find_program(TCMD_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
if(NOT TCMD_DPKG_BUILDFLAGS_PROGRAM)
  message(FATAL_ERROR "TCMD_DPKG_BUILDFLAGS needs dpkg-buildflags (Debian: apt-get install "
                      "dpkg-dev), or configure with -DTCMD_DPKG_BUILDFLAGS=OFF")
endif()
set(tcmd_maint_options hardening=+all)
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(tcmd_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
endif()
# Run in the source folder: the file-prefix map it gives is made from it.
foreach(tcmd_flags CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${tcmd_maint_options}"
                          ${TCMD_DPKG_BUILDFLAGS_PROGRAM} --get ${tcmd_flags}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE tcmd_dpkg_${tcmd_flags} OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE tcmd_status)
  if(NOT tcmd_status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${tcmd_flags} failed: ${tcmd_status}")
  endif()
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${tcmd_dpkg_CPPFLAGS} ${tcmd_dpkg_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${tcmd_dpkg_LDFLAGS}")
message(STATUS "dpkg-buildflags (${tcmd_maint_options}): ${tcmd_dpkg_CPPFLAGS} ${tcmd_dpkg_CXXFLAGS}; "
               "linked with ${tcmd_dpkg_LDFLAGS}")
