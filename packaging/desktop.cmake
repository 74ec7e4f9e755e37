# What a desktop needs to show and match the programs: an icon in the hicolor
# theme for each program with a window, desktop entries for the two a user starts
# from the menu, and the almanac's AppStream file for software centres.
#
# The entries' StartupWMClass is the window class the layer gives each program's
# windows (its file name, capitalised), by which a dock or task bar finds the
# entry and icon of a running window. quillix and volmirex have icons, for their
# windows, but no menu entry: quillix installs from the SETUP.SCR of the folder
# it starts in, a setup disk, and is started from there; volmirex started alone
# shows only the empty picture it was built with, and the copies that carry
# pictures are started by the sequences they form, or by hand.
include(GNUInstallDirs)
find_program(MAGICK_CONVERT convert REQUIRED)

set(W16_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(W16_ICON_SIZES 16 32 48 64 128 256)

# w16_program_icon(NAME ICO [SMALL_FRAME INDEX] [SVG FILE])
#
# The icon is drawn as the program's 32 × 32 icon resource (frame 0 of ICO) and,
# where it has one, a 16 × 16 (SMALL_FRAME); the larger sizes are those pixels
# enlarged, square for square, so the desktop shows the same hard-edged picture
# the program's own window does. An icon drawn only at 32 pixels is averaged down
# to 16: halving it square for square would keep every other line and drop one
# side of each frame. SVG, the drawing an icon was made from, is installed as the
# scalable one.
function(w16_program_icon name ico)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SMALL_FRAME;SVG" "")
  set(files "")
  foreach(size IN LISTS W16_ICON_SIZES)
    set(frame 0)
    set(filter point)
    if(size LESS 32)
      if(DEFINED arg_SMALL_FRAME)
        set(frame ${arg_SMALL_FRAME})
      else()
        set(filter box)
      endif()
    endif()
    set(png ${W16_ICON_DIR}/${size}x${size}/${name}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${W16_ICON_DIR}/${size}x${size}
      COMMAND ${MAGICK_CONVERT} "${ico}[${frame}]" -filter ${filter} -resize ${size}x${size}! "PNG32:${png}"
      DEPENDS ${ico}
      COMMENT "Drawing the ${size} × ${size} icon of ${name}"
      VERBATIM)
    list(APPEND files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(${name}_icons ALL DEPENDS ${files})
  if(arg_SVG)
    install(FILES ${arg_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${name}.svg)
  endif()
endfunction()

set(W16_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
# The almanac's icon was drawn as pixels; the SVG files beside it are its pictures, not its icon.
w16_program_icon(keldowan ${W16_RESOURCES}/almanac/keldowan.ico SMALL_FRAME 1)
w16_program_icon(quillix ${W16_RESOURCES}/installer/quillix.ico SMALL_FRAME 1
  SVG ${W16_RESOURCES}/installer/quillix-icon.svg)
# Drawn at 32 pixels only, the one size the platform's icons had.
w16_program_icon(progman ${W16_RESOURCES}/progman/progman.ico)
w16_program_icon(volmirex ${W16_RESOURCES}/viewer/volmirex.ico SMALL_FRAME 1
  SVG ${W16_RESOURCES}/viewer/volmirex-icon.svg)

# The desktop file IDs: the almanac's is its AppStream component's (a reverse
# domain name), Program Manager's its program's name.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.keldowan.Keldowan.desktop ${CMAKE_CURRENT_LIST_DIR}/progman.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.keldowan.Keldowan.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
