# Third-party dependencies. Debian packages come from the system; SDL3, sljit and ymfm
# come from the prefix that scripts/setup.sh builds (passed in CMAKE_PREFIX_PATH).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
if(GRALBEX_TESTS)
  find_package(GTest REQUIRED)
endif()
if(GRALBEX_BENCH)
  find_package(benchmark REQUIRED)
endif()
