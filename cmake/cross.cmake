# SPDX-License-Identifier: BSD-2-Clause
# What the cross toolchain files share: Debian's cross compiler for
# TCMD_TRIPLE, its libraries under /usr/TRIPLE, and qemu-user to run what
# it builds (the tests, their discovery, and through TCMD_TEST_WRAPPER the
# tcmd they start).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TCMD_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TCMD_TRIPLE}-g++)
find_program(TCMD_CROSS_CXX ${CMAKE_CXX_COMPILER} NO_CMAKE_FIND_ROOT_PATH)
if(NOT TCMD_CROSS_CXX)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} is not installed: .ci/cross ${TCMD_CROSS_TARGET} "
                      "installs it, with GoogleTest built for ${TCMD_CROSS_TARGET}, then builds and "
                      "tests this preset")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TCMD_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(TCMD_QEMU qemu-${TCMD_QEMU_ARCH} NO_CMAKE_FIND_ROOT_PATH)
if(TCMD_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TCMD_QEMU} -L /usr/${TCMD_TRIPLE})
endif()
