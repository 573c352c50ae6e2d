# The installed layout (`cmake --install`, and the .deb that scripts/package.sh makes from it):
#   bin/kelmovpn, bin/kelmovpn-cli
#   lib/kelmovpn/                the modules; lib_win/ with the native library and, when
#                                KELMO_CORES_DIR names them at configure time, the cores
#   share/applications/, share/icons/hicolor/, share/metainfo/, share/doc/kelmovpn/ (copyright, licences)
# Nothing is written there at run time: an installed copy keeps its run-time files in the user's
# state folder and looks for cores in the user's own folder too (src/base/program_paths.h).
set(KELMO_CORES_DIR "" CACHE PATH "A folder holding the xray and sing-box cores to install with the program")
set(KELMO_RELEASE_DATE "2026-12-17" CACHE STRING "The release date the AppStream file gives")
set(KELMO_INSTALL_LIB_WIN "${KELMO_INSTALL_LIBRARY_DIR}/lib_win")

install(TARGETS kelmovpn kelmovpn-cli RUNTIME DESTINATION bin)
install(TARGETS ${KELMO_MODULES} LIBRARY DESTINATION ${KELMO_INSTALL_LIBRARY_DIR})
install(TARGETS kelmovpn_native LIBRARY DESTINATION ${KELMO_INSTALL_LIB_WIN})

set(KELMO_PACKAGED_SING_BOX OFF)
if(KELMO_CORES_DIR)
  foreach(core xray sing-box)
    if(NOT EXISTS "${KELMO_CORES_DIR}/${core}")
      message(FATAL_ERROR "KELMO_CORES_DIR=${KELMO_CORES_DIR} holds no ${core}")
    endif()
    install(PROGRAMS "${KELMO_CORES_DIR}/${core}" DESTINATION ${KELMO_INSTALL_LIB_WIN})
  endforeach()
  # Xray's rule data, when the folder has it, goes beside Xray where it looks for it.
  foreach(data geoip.dat geosite.dat)
    if(EXISTS "${KELMO_CORES_DIR}/${data}")
      install(FILES "${KELMO_CORES_DIR}/${data}" DESTINATION ${KELMO_INSTALL_LIB_WIN})
    endif()
  endforeach()
  set(KELMO_PACKAGED_SING_BOX ON)
endif()

set(packaging ${CMAKE_SOURCE_DIR}/packaging/linux)
install(FILES ${packaging}/kelmovpn.desktop DESTINATION share/applications)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/icons/hicolor DESTINATION share/icons)
configure_file(${packaging}/kelmovpn.metainfo.xml.in ${CMAKE_BINARY_DIR}/packaging/invalid.kelmo.KelmoVPN.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/invalid.kelmo.KelmoVPN.metainfo.xml DESTINATION share/metainfo)
# A native package's change log, compressed as Debian wants it.
execute_process(COMMAND date -u -R -d "${KELMO_RELEASE_DATE}" OUTPUT_VARIABLE KELMO_RELEASE_DATE_RFC2822
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${packaging}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# Without a name or time stamp inside, so that the same sources make the same file.
execute_process(COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/kelmovpn)
install(FILES ${packaging}/copyright
  ${CMAKE_SOURCE_DIR}/assets/fonts/LICENSE-kelmo.txt ${CMAKE_SOURCE_DIR}/assets/fonts/LICENSE-robotoMono.txt
  ${CMAKE_SOURCE_DIR}/assets/flags/LICENSE-country-flag-icons.txt
  ${CMAKE_SOURCE_DIR}/assets/flags_circle/LICENSE-circle-flags.txt
  DESTINATION share/doc/kelmovpn)

# The Debian package (cpack -G DEB; scripts/package.sh runs it and checks the result).
set(CPACK_GENERATOR DEB)
set(KELMO_PACKAGE_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX ${KELMO_PACKAGE_PREFIX})
set(CPACK_PACKAGE_NAME kelmovpn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelmo VPN")
set(CPACK_PACKAGE_CONTACT "Kelmo VPN developers <support@kelmo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VPN client for Kelmo VPN access keys")
set(CPACK_PACKAGE_DESCRIPTION "Kelmo VPN keeps your access keys (subscription links or vless:// links) and
connects through them with the Xray core and sing-box, either as a VPN for the
whole system or as the desktop's proxy (GNOME and KDE). It opens vless://
links from the browser in its key editor. kelmovpn-cli checks keys and
connections from a terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The system proxy: gsettings and GNOME's schemas, or KDE's kwriteconfig; the TUN links: ip.
# The pictures are WebP, which Qt reads through the image-formats plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin, gsettings-desktop-schemas, iproute2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libkf5config-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(KELMO_PACKAGED_SING_BOX)
  # The post-install step grants the packaged sing-box what VPN mode needs.
  set(KELMO_INSTALLED_LIB_WIN "${KELMO_PACKAGE_PREFIX}/${KELMO_INSTALL_LIB_WIN}")
  configure_file(${packaging}/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libcap2-bin")
endif()
include(CPack)
