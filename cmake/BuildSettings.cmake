# Build settings, compiled into one generated header (portsmith/BuildSettings.h).
set(PORTSMITH_BUNDLE_ID_PREFIX "org.portsmith" CACHE STRING
    "Reverse-DNS prefix of the generated kext's bundle identifier")
set(PORTSMITH_AUTHOR_CREDIT "Portsmith by the Portsmith developers" CACHE STRING
    "Author credit line (window footer, About panel, CFBundleGetInfoString)")
set(PORTSMITH_CONTACT_EMAIL "portsmith@example.org" CACHE STRING
    "Contact e-mail address shown in the About panel")
set(PORTSMITH_DONATION_URL "https://www.paypal.com/donate" CACHE STRING
    "Donation page address")
set(PORTSMITH_PCI_IDS_URL "https://pci-ids.ucw.cz/v2.2/pci.ids" CACHE STRING
    "Download address of pci.ids (https, path /v2.2/pci.ids)")
set(PORTSMITH_USB_IDS_URL "https://www.linux-usb.org/usb.ids" CACHE STRING
    "Download address of usb.ids (https, path /usb.ids)")

set(PORTSMITH_TOOLS_DIR "${CMAKE_INSTALL_FULL_LIBEXECDIR}/portsmith")
if(APPLE)
  set(_archiver "/usr/bin/ditto")
  set(_plist_tool "/usr/bin/plutil")
  set(PORTSMITH_TOOLS_FROM_PROGRAM "")
else()
  set(_archiver "${PORTSMITH_TOOLS_DIR}/ditto")
  set(_plist_tool "${PORTSMITH_TOOLS_DIR}/plutil")
  # Our tools as seen from the program, in an installation under any prefix
  # and in the build tree, which mirrors that layout (bin/, libexec/portsmith/).
  file(RELATIVE_PATH PORTSMITH_TOOLS_FROM_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}" "${PORTSMITH_TOOLS_DIR}")
endif()
set(PORTSMITH_BUILD_BIN_DIR "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}")
set(PORTSMITH_BUILD_TOOLS_DIR "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBEXECDIR}/portsmith")
set(PORTSMITH_ARCHIVER_PATH "${_archiver}" CACHE FILEPATH "Archiver tool run to build the ZIP")
set(PORTSMITH_PLIST_TOOL_PATH "${_plist_tool}" CACHE FILEPATH "Property-list tool (lint and convert)")
set(PORTSMITH_SYSCTL_PATH "/usr/sbin/sysctl" CACHE FILEPATH "System-information tool asked for hw.model")

foreach(_url PORTSMITH_PCI_IDS_URL PORTSMITH_USB_IDS_URL PORTSMITH_DONATION_URL)
  if(NOT ${_url} MATCHES "^https://")
    message(FATAL_ERROR "${_url} must be an https:// address, got '${${_url}}'")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/portsmith/BuildSettings.h @ONLY)
