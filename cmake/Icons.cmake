# The application icon, drawn once as SVG and rendered to PNGs at build time:
# ${CMAKE_BINARY_DIR}/icons/<N>/portsmith.png for every N in
# PORTSMITH_ICON_SIZES, made by the target portsmith_icons. The window's
# resources and the hicolor theme install both take them from there.
find_program(PORTSMITH_RSVG_CONVERT rsvg-convert REQUIRED)

set(PORTSMITH_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/portsmith.svg)
set(PORTSMITH_ICON_SIZES 16 22 24 32 48 64 128 256 512)

set(_portsmith_icon_pngs)
foreach(_size IN LISTS PORTSMITH_ICON_SIZES)
  set(_png ${CMAKE_BINARY_DIR}/icons/${_size}/portsmith.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}
    COMMAND ${PORTSMITH_RSVG_CONVERT} --width=${_size} --height=${_size} --output=${_png} ${PORTSMITH_ICON_SVG}
    DEPENDS ${PORTSMITH_ICON_SVG}
    COMMENT "Rendering the ${_size}x${_size} application icon"
    VERBATIM)
  list(APPEND _portsmith_icon_pngs ${_png})
endforeach()
add_custom_target(portsmith_icons ALL DEPENDS ${_portsmith_icon_pngs})
