# `cpack -G DEB` from a build configured with CMAKE_INSTALL_PREFIX=/usr: a
# Debian package whose Depends come from the shared libraries the installed
# programs link (dpkg-shlibdeps), not from a list kept by hand.
set(CPACK_PACKAGE_NAME portsmith)
set(CPACK_PACKAGE_VENDOR "The Portsmith developers")
set(CPACK_PACKAGE_CONTACT "The Portsmith developers <${PORTSMITH_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map the USB ports of a PC into a kernel extension for macOS")
set(CPACK_PACKAGE_DESCRIPTION
    "Portsmith reads the USB xHCI host controllers of a machine, their ports and the devices\n"
    "plugged into them, lets you tick the ports macOS should see and choose their connector\n"
    "types, and writes a codeless kernel extension, Portwright.kext, that maps them. The\n"
    "extension, a report and the activity log, with serial numbers and hardware addresses\n"
    "masked, are packed into Portwright.zip on the Desktop. The portsmith command does the\n"
    "same without the window and records a machine's ports for use on another.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Read by cpack: a package from a build for another prefix would carry
# compiled-in tool paths that point where the package installs nothing.
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackagingChecks.cmake.in ${CMAKE_BINARY_DIR}/PackagingChecks.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/PackagingChecks.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PORTSMITH_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no linked library names them: the window's platform
# plugins, and the system's ID databases that name controllers and devices.
if(TARGET portsmith_ui)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pci.ids, usb.ids")

include(CPack)
