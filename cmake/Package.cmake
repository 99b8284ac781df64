# A Debian package for Linux users: `cpack -G DEB --config build/CPackConfig.cmake` (README).
# The VST3 into /usr/lib/vst3 and its presets into /usr/share/vst3/presets, both LV2 bundles into
# /usr/lib/lv2, the Standalone as /usr/bin/driftcoil
# with a desktop entry and icon, and the licences under /usr/share/doc/driftcoil. Every file is
# dpkg's, so removing the package leaves nothing behind.

include(GNUInstallDirs)
set(driftcoil_artefacts $<TARGET_FILE_DIR:Driftcoil_Standalone>/..)

install(DIRECTORY ${driftcoil_artefacts}/VST3/Driftcoil.vst3 DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT plugin)
install(DIRECTORY ${driftcoil_artefacts}/LV2/Driftcoil.lv2 ${DRIFTCOIL_LV2_PRESETS_BUNDLE}
    DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS COMPONENT plugin)
# VST3 hosts list preset files from /usr/share/vst3/presets/<vendor>/<plug-in>/.
install(DIRECTORY ${DRIFTCOIL_VST3_PRESETS_DIR} DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Orvane Audio" COMPONENT plugin)
install(PROGRAMS $<TARGET_FILE:Driftcoil_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME driftcoil COMPONENT plugin)
install(FILES ${CMAKE_SOURCE_DIR}/Resources/driftcoil.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT plugin)

# The icon: the face's main knob at rest, the first frame of its generated film strip.
add_executable(driftcoil-icon ${CMAKE_SOURCE_DIR}/tools/icon/Icon.cpp)
driftcoil_use_shared_code(driftcoil-icon)
set(driftcoil_icon ${CMAKE_BINARY_DIR}/icon/driftcoil.png)
add_custom_command(
    OUTPUT ${driftcoil_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
    COMMAND driftcoil-icon ${DRIFTCOIL_RESOURCE_DIR}/main_slider.png 256 ${driftcoil_icon}
    DEPENDS driftcoil-icon ${DRIFTCOIL_RESOURCE_DIR}/main_slider.png
    COMMENT "Making the application icon"
    VERBATIM)
add_custom_target(driftcoil_icon ALL DEPENDS ${driftcoil_icon})
install(FILES ${driftcoil_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT plugin)

install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/driftcoil RENAME copyright COMPONENT plugin)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSES/fonts-liberation2-OFL.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/driftcoil
    COMPONENT plugin)

set(CPACK_PACKAGE_NAME driftcoil)
set(CPACK_PACKAGE_VENDOR "Orvane Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vintage spring reverb and tape echo plug-in (VST3, LV2, Standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "Driftcoil is a stereo convolution reverb that recreates vintage spring reverbs, tape echoes and similar units from 38 built-in impulse responses, with drive, filters, vibrato, a width and tone stage, mix and presets.")
set(CPACK_PACKAGE_CONTACT "Orvane Audio <support@orvane.audio>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvane.audio")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works out the libraries the binaries need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# After installing, it names personal copies in ~/.lv2 or ~/.vst3 that hosts would prefer.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_THREADS 0)
include(CPack)
