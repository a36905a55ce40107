# SPDX-License-Identifier: BSD-2-Clause
# The seam through which the tests of util/, channel/ and the client make
# system calls fail. A test executable given WRAP_CALLS (tcmd_add_test) is linked with
# -Wl,--wrap=NAME for each call found below, so that every reference to
# NAME in it reaches the stand-in __wrap_NAME of tests/failing_calls.cc,
# which makes the real call (__real_NAME) unless a test has told it to
# fail. tcmd and the libraries are built as ever and call the system
# directly. --wrap is a GNU ld and lld option: where the linker lacks it,
# no call is wrapped and the cases that need the seam skip. A C library
# header may give a call another name (64-bit file offsets make fcntl
# fcntl64; 64-bit time on a 32-bit machine makes setsockopt
# __setsockopt64), so each name that the C library has is wrapped.
include(CheckCXXSourceCompiles)
set(TCMD_WRAPPED_CALLS "")
foreach(call write poll fcntl fcntl64 __fcntl_time64 setsockopt __setsockopt64 getsockopt
             __getsockopt64 connect close)
  string(MAKE_C_IDENTIFIER "TCMD_CAN_WRAP_${call}" can)
  set(CMAKE_REQUIRED_LINK_OPTIONS "-Wl,--wrap=${call}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("
    extern \"C\" int __real_${call}();
    extern \"C\" int __wrap_${call}() { return __real_${call}(); }
    int main() { return __wrap_${call}(); }" ${can})
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_QUIET)
  if(${can})
    list(APPEND TCMD_WRAPPED_CALLS ${call})
  endif()
endforeach()
if(TCMD_WRAPPED_CALLS)
  list(JOIN TCMD_WRAPPED_CALLS " " names)
  message(STATUS "System calls the unit tests can make fail: ${names}")
else()
  message(STATUS "The linker cannot wrap system calls: the failing-call cases skip")
endif()

# Links test executable name with the stand-ins and the wraps.
function(tcmd_wrap_calls name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/failing_calls.cc)
  foreach(call ${TCMD_WRAPPED_CALLS})
    target_link_options(${name} PRIVATE "-Wl,--wrap=${call}")
    target_compile_definitions(${name} PRIVATE TCMD_WRAP_${call}=1)
  endforeach()
endfunction()
