# Toolchain file of the ARM image: Debian's arm-none-eabi GCC (gcc-arm-none-eabi,
# libnewlib-arm-none-eabi, libstdc++-arm-none-eabi-newlib).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

if(KQ_ARM_GXX)
  get_filename_component(_kq_arm_bin "${KQ_ARM_GXX}" DIRECTORY)
  set(_kq_arm_prefix "${_kq_arm_bin}/arm-none-eabi-")
else()
  set(_kq_arm_prefix "arm-none-eabi-")
endif()

set(CMAKE_C_COMPILER "${_kq_arm_prefix}gcc")
set(CMAKE_CXX_COMPILER "${_kq_arm_prefix}g++")
set(CMAKE_ASM_COMPILER "${_kq_arm_prefix}gcc")
set(CMAKE_OBJCOPY "${_kq_arm_prefix}objcopy" CACHE FILEPATH "")
set(CMAKE_SIZE "${_kq_arm_prefix}size" CACHE FILEPATH "")

# No start files or system calls on a bare chip: test the compiler by building a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
