# SPDX-License-Identifier: BSD-2-Clause
# 32-bit ARM with hardware floating point, char unsigned.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TCMD_TRIPLE arm-linux-gnueabihf)
set(TCMD_QEMU_ARCH arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
