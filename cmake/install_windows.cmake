# The Windows layout (`cmake --install build/windows-app --prefix DIR`, which scripts/windows-installer.sh
# packs into kelmovpn-setup.exe):
#   kelmovpn.exe, kelmovpn-cli.exe, the modules (kelmo_*.dll) and every DLL they load that Windows
#     itself does not have (Qt, libssh with libgcrypt, the compiler's run time), found by reading the
#     programs' import tables
#   platforms\, imageformats\, tls\, styles\   the Qt plugins the program loads
#   lib_win\kelmovpn.dll (and xray.exe, sing-box.exe when KELMO_CORES_DIR names a folder holding them)
set(KELMO_CORES_DIR "" CACHE PATH "A folder holding xray.exe and sing-box.exe to install with the program")

install(TARGETS kelmovpn kelmovpn-cli RUNTIME DESTINATION .)
install(TARGETS ${KELMO_MODULES} LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(TARGETS kelmovpn_native LIBRARY DESTINATION lib_win RUNTIME DESTINATION lib_win)
if(KELMO_CORES_DIR)
  foreach(core xray.exe sing-box.exe)
    if(NOT EXISTS "${KELMO_CORES_DIR}/${core}")
      message(FATAL_ERROR "KELMO_CORES_DIR=${KELMO_CORES_DIR} holds no ${core}")
    endif()
    install(PROGRAMS "${KELMO_CORES_DIR}/${core}" DESTINATION lib_win)
  endforeach()
endif()

# The plugins: the window, WebP pictures and the icon, TLS through Windows' own Schannel, the style
# Qt picks for the few native parts.
foreach(plugin IN ITEMS platforms:QWindowsIntegrationPlugin imageformats:QWebpPlugin imageformats:QICOPlugin
                        tls:QSchannelBackendPlugin styles:QWindowsVistaStylePlugin)
  string(REPLACE ":" ";" plugin "${plugin}")
  list(GET plugin 0 folder)
  list(GET plugin 1 name)
  install(FILES $<TARGET_FILE:Qt6::${name}> DESTINATION ${folder})
endforeach()

# Every DLL the installed files import, searched where the SDK and the cross compiler keep them;
# Windows' own DLLs are found nowhere here and stay out.
set(kelmo_dll_dirs ${CMAKE_PREFIX_PATH} ${CMAKE_FIND_ROOT_PATH})
list(TRANSFORM kelmo_dll_dirs APPEND /bin)
get_filename_component(kelmo_cxx_dir ${CMAKE_CXX_COMPILER} REALPATH)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE kelmo_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(kelmo_libstdcxx_dir "${kelmo_libstdcxx}" DIRECTORY)
list(APPEND kelmo_dll_dirs ${kelmo_libstdcxx_dir} /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin)
install(CODE "set(KELMO_DLL_DIRS \"${kelmo_dll_dirs}\")
set(KELMO_OBJDUMP \"${CMAKE_OBJDUMP}\")
set(KELMO_STRIP \"${CMAKE_STRIP}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/windows_runtime_dlls.cmake)
