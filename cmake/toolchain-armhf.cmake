# SPDX-License-Identifier: BSD-2-Clause
# 32-bit ARM with hardware floating point, char unsigned.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TCMD_TRIPLE arm-linux-gnueabihf)
set(TCMD_QEMU_ARCH arm)
# The name .ci/cross and the presets give this target.
set(TCMD_CROSS_TARGET armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
