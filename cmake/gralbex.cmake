# Helpers shared by the subsystem, test and benchmark folders.
include(GoogleTest)

# One static library per subsystem folder, made of the folder's own .cpp/.c files
# (not those of sub-folders). A folder with no sources yet gives an interface library.
# SUBDIRS names sub-folders whose sources belong to the same library. Every library
# includes from the one root src/, so an include names its component:
# #include "core/board/tavrin.h".
function(gralbex_add_library name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE;SUBDIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub IN LISTS A_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  foreach(ex IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# An executable of the folder's own .cpp files linked with libs; nothing when the folder has
# none. Sets <name>_made in the caller's scope.
function(_gralbex_folder_executable name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${name}_made FALSE PARENT_SCOPE)
  if(srcs)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${ARGN})
    set(${name}_made TRUE PARENT_SCOPE)
  endif()
endfunction()

# Where the tests find the shared test data (the CPU vectors): a shared/ folder beside the
# source tree unless set. Tests that need it skip when it is absent.
set(GRALBEX_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of the shared test data (CPU vectors)")

# One GoogleTest executable per test folder; every test case becomes a CTest test, with the
# LABELS given (the label "threaded" marks the tests that the thread-sanitizer run takes).
function(gralbex_add_tests name)
  cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
  _gralbex_folder_executable(${name} ${A_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT ${name}_made)
    return()
  endif()
  # Headless SDL, set up inside each test executable, so a test run by hand behaves as
  # under CTest.
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/headless_environment.cpp)
  target_compile_definitions(${name} PRIVATE
    GRALBEX_TESTDATA_DIR="${GRALBEX_TESTDATA_DIR}"
    GRALBEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(labels)
  if(A_LABELS)
    set(labels PROPERTIES LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${labels})
endfunction()

# One Google Benchmark executable per benchmark folder.
function(gralbex_add_bench name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  _gralbex_folder_executable(${name} ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# add_subdirectory for each listed folder that has a CMakeLists.txt.
function(gralbex_add_subdirs)
  foreach(d IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
