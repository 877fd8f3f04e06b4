# Third-party dependencies. Debian packages come from the system; SDL3, sljit and ymfm
# come from the prefix that scripts/setup.sh builds. The prefix is taken from
# -DGRALBEX_DEPS_PREFIX=..., else the environment variable GRALBEX_DEPS_PREFIX, else the
# file .deps-prefix that scripts/setup.sh writes at the top of the tree, else a prefix
# already listed in CMAKE_PREFIX_PATH.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
# The replacement pictures: libpng and libjpeg (libpng-dev, libjpeg62-turbo-dev).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
if(GRALBEX_TESTS)
  find_package(GTest REQUIRED)
endif()
if(GRALBEX_BENCH)
  find_package(benchmark REQUIRED)
endif()

set(_gralbex_prefix_file "${PROJECT_SOURCE_DIR}/.deps-prefix")
if(EXISTS "${_gralbex_prefix_file}")
  # A new set-up (new prefix) reconfigures the build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_gralbex_prefix_file}")
endif()
set(_gralbex_prefix "")
if(GRALBEX_DEPS_PREFIX)
  set(_gralbex_prefix "${GRALBEX_DEPS_PREFIX}")
elseif(DEFINED ENV{GRALBEX_DEPS_PREFIX})
  set(_gralbex_prefix "$ENV{GRALBEX_DEPS_PREFIX}")
elseif(EXISTS "${_gralbex_prefix_file}")
  file(STRINGS "${_gralbex_prefix_file}" _gralbex_prefix LIMIT_COUNT 1)
else()
  foreach(p IN LISTS CMAKE_PREFIX_PATH)
    if(EXISTS "${p}/.complete" AND EXISTS "${p}/lib/libsljit.a")
      set(_gralbex_prefix "${p}")
      break()
    endif()
  endforeach()
endif()
if(NOT _gralbex_prefix OR NOT EXISTS "${_gralbex_prefix}/.complete")
  message(FATAL_ERROR
    "SDL3, sljit and ymfm are not set up (prefix: '${_gralbex_prefix}').\n"
    "Run scripts/setup.sh first: it installs the Debian packages, builds these three "
    "libraries into a cached prefix and writes that prefix to ${_gralbex_prefix_file}.")
endif()
message(STATUS "Dependencies prefix: ${_gralbex_prefix}")

# A prefix from an earlier set-up may be remembered in the cache: forget it when it moved.
if(SDL3_DIR)
  string(FIND "${SDL3_DIR}" "${_gralbex_prefix}/" _gralbex_at)
  if(NOT _gralbex_at EQUAL 0)
    unset(SDL3_DIR CACHE)
  endif()
endif()
find_package(SDL3 3.2 REQUIRED CONFIG PATHS "${_gralbex_prefix}" NO_DEFAULT_PATH)

# sljit: the options that shape its compiler structure are fixed in the installed config
# header; the same values are handed to every user as compile definitions.
file(STRINGS "${_gralbex_prefix}/include/sljit/sljitConfig.h" _gralbex_sljit_defs
     REGEX "^#define SLJIT_(DEBUG|VERBOSE|ARGUMENT_CHECKS) [0-9]+$")
# The fixed values come first in the header; the library's own defaults follow them.
set(_gralbex_sljit_fixed "")
foreach(name DEBUG VERBOSE ARGUMENT_CHECKS)
  foreach(line IN LISTS _gralbex_sljit_defs)
    if(line MATCHES "^#define (SLJIT_${name}) ([0-9]+)$")
      list(APPEND _gralbex_sljit_fixed "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
      break()
    endif()
  endforeach()
endforeach()
set(_gralbex_sljit_defs ${_gralbex_sljit_fixed})
list(LENGTH _gralbex_sljit_defs _gralbex_n)
if(NOT _gralbex_n EQUAL 3)
  message(FATAL_ERROR "${_gralbex_prefix}/include/sljit/sljitConfig.h does not fix the sljit "
    "options; run scripts/setup.sh again.")
endif()
add_library(deps::sljit STATIC IMPORTED GLOBAL)
set_target_properties(deps::sljit PROPERTIES
  IMPORTED_LOCATION "${_gralbex_prefix}/lib/libsljit.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_gralbex_prefix}/include/sljit"
  INTERFACE_COMPILE_DEFINITIONS "${_gralbex_sljit_defs}"
  INTERFACE_LINK_LIBRARIES Threads::Threads)

# ymfm (YM3438 and friends); its headers count as system headers.
add_library(deps::ymfm STATIC IMPORTED GLOBAL)
set_target_properties(deps::ymfm PROPERTIES
  IMPORTED_LOCATION "${_gralbex_prefix}/lib/libymfm.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_gralbex_prefix}/include/ymfm")

# stb (header-only; the tests read and write pictures with it).
find_path(GRALBEX_STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH)
if(NOT GRALBEX_STB_INCLUDE_DIR)
  message(FATAL_ERROR "stb_image.h is missing (Debian package libstb-dev); run scripts/setup.sh.")
endif()
add_library(deps::stb INTERFACE IMPORTED GLOBAL)
set_target_properties(deps::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${GRALBEX_STB_INCLUDE_DIR}")
