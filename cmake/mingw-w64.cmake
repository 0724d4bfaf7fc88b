# Cross compiles the Windows (x64) launcher with mingw-w64 against Qt for Windows, and runs what it
# builds for tests under Wine.
#
# Qt for Windows comes from the toolchain archive beside the sources (../shared/toolchains), unpacked
# once into a cache outside them by tools/windows/qt-toolchain.sh; KELVRA_QT_WINDOWS names another
# unpacked copy. Qt's build tools (moc, rcc, qmlcachegen) are the host's own Qt 6.4.2.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
# Only the -posix flavour of the compiler has std::thread and std::mutex, and Qt for Windows was built
# with it: the launcher ships that flavour's runtime DLLs.
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

if(NOT KELVRA_QT_WINDOWS AND DEFINED ENV{KELVRA_QT_WINDOWS})
    set(KELVRA_QT_WINDOWS "$ENV{KELVRA_QT_WINDOWS}")
endif()
if(NOT KELVRA_QT_WINDOWS)
    execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/qt-toolchain.sh"
                    OUTPUT_VARIABLE KELVRA_QT_WINDOWS OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _unpacked)
    if(NOT _unpacked EQUAL 0)
        message(FATAL_ERROR "Qt for Windows could not be unpacked (tools/windows/qt-toolchain.sh)")
    endif()
endif()
set(KELVRA_QT_WINDOWS "${KELVRA_QT_WINDOWS}" CACHE PATH "Qt for Windows x64 (mingw-w64), unpacked" FORCE)
# try_compile() projects read this file again: they get the same Qt without unpacking anything.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVRA_QT_WINDOWS)

list(APPEND CMAKE_PREFIX_PATH "${KELVRA_QT_WINDOWS}")
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} "${KELVRA_QT_WINDOWS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the cross build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake packages")

find_program(KELVRA_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVRA_WINE})
