# Cross-build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# Tests run under Wine: ctest starts each one through the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALVMT32_MINGW x86_64-w64-mingw32)
# The -posix flavour has std::thread and friends; either builds this project.
find_program(CMAKE_CXX_COMPILER NAMES ${HALVMT32_MINGW}-g++-posix ${HALVMT32_MINGW}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${HALVMT32_MINGW}-gcc-posix ${HALVMT32_MINGW}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${HALVMT32_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HALVMT32_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(HALVMT32_WINE NAMES wine64 wine)
if(HALVMT32_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVMT32_WINE})
endif()
