# Compiler settings shared by every target.
#
# The same movie must render the same pixels on every target, so floating point is pinned:
# SSE2 arithmetic on i686 (no x87 extended precision) and no fused multiply-add contraction.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|i386|x86$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(WIN32)
  # Windows artifacts carry their C and C++ run-time inside and import only system DLLs.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
  add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
  # Threads take the program's stack reserve; the script engine on the playback thread needs
  # about 1 MiB of it, so every program reserves 8 MiB.
  add_link_options(-Wl,--stack,8388608)
  set(FLASHSCR_WINDOWS ON)
else()
  set(FLASHSCR_WINDOWS OFF)
endif()

if(WIN32)
  # The static zlib, so that the program carries it inside instead of importing zlib1.dll.
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

if(WIN32)
  # Tells scripts/wine-run which kind of Wine prefix this build tree runs in.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    file(WRITE ${CMAKE_BINARY_DIR}/wine-arch win32)
  else()
    file(WRITE ${CMAKE_BINARY_DIR}/wine-arch win64)
  endif()
endif()
