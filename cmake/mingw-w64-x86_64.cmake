# Cross-compiling for 64-bit Windows with MinGW-w64 as Debian packages it (the posix thread model,
# which std::thread and std::mutex need). Use with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV880_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QV880_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV880_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QV880_MINGW_TRIPLET}-windres)

# Libraries, headers and packages for the target only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QV880_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime linked in, so a program runs without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Programs built for the target (tests, and GoogleTest's listing of them) run under wine where the
# build machine has it.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QV880_WINE NAMES wine)
  if(QV880_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QV880_WINE})
  endif()
endif()
