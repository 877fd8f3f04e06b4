# Where the program finds its assets, and the installation (cmake --install [--prefix P]).
#
# The program looks beside itself first (see find_assets_folder): an installed program finds
# the assets installed with it; a program in any build folder finds the source tree's assets,
# whose path the build hands it. The installation puts the program in bin, the whole assets
# folder (with the fonts when scripts/setup.sh has placed them) in share/gralbex/assets and
# the SDL3 library that the program was linked with in a private lib/gralbex, so the
# installed program needs neither the source tree nor the dependencies' prefix.
include(GNUInstallDirs)
set(_gralbex_assets_dir "${CMAKE_INSTALL_DATADIR}/gralbex/assets")
set(_gralbex_lib_dir "${CMAKE_INSTALL_LIBDIR}/gralbex")
# Both relative to the installed program's folder.
file(RELATIVE_PATH _gralbex_assets_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/gralbex/assets")
file(RELATIVE_PATH _gralbex_lib_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_LIBDIR}/gralbex")

target_compile_definitions(host PRIVATE
  GRALBEX_INSTALLED_ASSETS="${_gralbex_assets_from_bin}"
  GRALBEX_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets")

set_target_properties(gralbex PROPERTIES INSTALL_RPATH "$ORIGIN/${_gralbex_lib_from_bin}")
install(TARGETS gralbex RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/" DESTINATION "${_gralbex_assets_dir}")
get_target_property(_gralbex_sdl SDL3::SDL3 ALIASED_TARGET)
if(NOT _gralbex_sdl)
  set(_gralbex_sdl SDL3::SDL3)
endif()
get_target_property(_gralbex_sdl_type ${_gralbex_sdl} TYPE)
if(_gralbex_sdl_type STREQUAL "SHARED_LIBRARY")
  install(IMPORTED_RUNTIME_ARTIFACTS ${_gralbex_sdl} LIBRARY DESTINATION "${_gralbex_lib_dir}")
endif()
