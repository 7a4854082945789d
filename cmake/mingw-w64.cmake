# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads): the portable layers and
# their tests, run under Wine through tools/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static runtime (libstdc++, libgcc, winpthread): the programs run without DLLs beside them.
# GCC 12's libstdc++ for MinGW defines std::type_info::operator== in the library as well as inline
# in C++23 mode (GCC bug 110572): the two copies are the same function.
# LLD links a test executable in seconds where MinGW's own linker takes minutes; Debian's MinGW
# GCC finds it only as x86_64-w64-mingw32-ld.lld beside its own linker (tools/install-deps makes that
# link) and falls back to its own linker without it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fuse-ld=lld -Wl,--allow-multiple-definition")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
