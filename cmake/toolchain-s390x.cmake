# SPDX-License-Identifier: BSD-2-Clause
# 64-bit, big-endian, char unsigned.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TCMD_TRIPLE s390x-linux-gnu)
set(TCMD_QEMU_ARCH s390x)
# The name .ci/cross and the presets give this target.
set(TCMD_CROSS_TARGET s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
