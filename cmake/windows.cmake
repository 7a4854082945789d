# The Windows build: platform, formats, sim and world with their test executables, for the MinGW-w64
# cross compiler (cmake/mingw-w64.cmake). Nothing here needs a Windows package that Debian lacks:
# zlib comes from libz-mingw-w64-dev, {fmt}, GLM, xxHash and Boost.PFR are used header-only,
# GoogleTest is built from its source package, and SHA-256 comes from the system (bcrypt).

# Only the header-only libraries are taken from the host's include folder, never the rest of it.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(library fmt glm)
  if(NOT EXISTS ${host_headers}/${library})
    file(CREATE_LINK /usr/include/${library} ${host_headers}/${library} SYMBOLIC)
  endif()
endforeach()
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${host_headers})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${host_headers})
if(NOT EXISTS ${host_headers}/xxhash.h)
  file(CREATE_LINK /usr/include/xxhash.h ${host_headers}/xxhash.h SYMBOLIC)
endif()
add_library(xxhash::xxhash INTERFACE IMPORTED)
target_include_directories(xxhash::xxhash SYSTEM INTERFACE ${host_headers})
# Of Boost only PFR, which includes nothing else of it.
file(MAKE_DIRECTORY ${host_headers}/boost)
foreach(header pfr pfr.hpp)
  if(NOT EXISTS ${host_headers}/boost/${header})
    file(CREATE_LINK /usr/include/boost/${header} ${host_headers}/boost/${header} SYMBOLIC)
  endif()
endforeach()
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${host_headers})

# Objects with more sections than COFF's 32767 (templates and inline functions each take some).
add_compile_options(-Wa,-mbig-obj)
# With no build type (tools/test-windows), optimised for debugging: an unoptimised build took 70 %
# longer to compile, with objects five times the size.
if(NOT CMAKE_BUILD_TYPE)
  add_compile_options(-Og)
endif()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

halvore_library(platform DEPS fmt::fmt glm::glm Threads::Threads bcrypt)
halvore_library(formats DEPS halvore_platform ZLIB::ZLIB)
halvore_library(sim DEPS halvore_formats)
halvore_library(world DEPS halvore_sim xxhash::xxhash Boost::headers)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(HALVORE_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest's own sources read its unset platform macros as 0 on purpose.
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -Wno-undef)
  endforeach()
  enable_testing()
  add_subdirectory(tests)
endif()
