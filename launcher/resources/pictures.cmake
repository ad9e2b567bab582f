# The launcher's two installation pictures, drawn at build time into
# <build>/share/pellucardclient, where the program finds them from
# <build>/launcher (its resources directory is <prefix>/share/pellucardclient
# with the prefix one folder above the program's own), and its icon for the
# desktop's menus.
set(PELLUCARD_RESOURCES_DIR ${CMAKE_BINARY_DIR}/share/pellucardclient)
set(PELLUCARD_BACKGROUND ${PELLUCARD_RESOURCES_DIR}/PellucardBackgroundImage.bmp)
set(PELLUCARD_ICON ${PELLUCARD_RESOURCES_DIR}/corvelline48.ico)
set(PELLUCARD_APP_ICON ${CMAKE_BINARY_DIR}/share/icons/pellucardclient.png)
find_program(IMAGEMAGICK_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# Blue header behind the title, a white card behind the sign-in fields and
# two blue boxes for the desktop and printer status texts. The boxes end
# just inside the window: a status text at x 400 runs to about x 496.
add_custom_command(OUTPUT ${PELLUCARD_BACKGROUND}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PELLUCARD_RESOURCES_DIR}
  COMMAND ${IMAGEMAGICK_CONVERT} -size 500x400 gradient:\#f5f8fc-\#dbe6f1
    -fill \#4287c1 -draw "rectangle 0,17 499,100"
    -fill white -stroke \#c9d7e6 -draw "roundrectangle 26,122 368,340 10,10"
    -stroke none -fill \#4287c1 -draw "roundrectangle 384,170 497,222 8,8"
    -draw "roundrectangle 384,300 497,352 8,8"
    -fill white -font DejaVu-Sans -pointsize 11 -annotate +400+186 Desktop
    -annotate +400+316 Printer
    -type TrueColor BMP3:${PELLUCARD_BACKGROUND}
  VERBATIM)

# A screen with a green picture on a blue tile.
add_custom_command(OUTPUT ${PELLUCARD_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PELLUCARD_RESOURCES_DIR}
  COMMAND ${IMAGEMAGICK_CONVERT} -size 48x48 xc:none
    -fill \#4287c1 -draw "roundrectangle 1,1 46,46 9,9"
    -fill white -draw "rectangle 10,12 38,30"
    -fill \#00b159 -draw "rectangle 13,15 35,27"
    -fill white -draw "rectangle 20,31 28,35" -draw "rectangle 14,35 34,37"
    ICO:${PELLUCARD_ICON}
  VERBATIM)

# The same picture as the desktop entry's icon.
add_custom_command(OUTPUT ${PELLUCARD_APP_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/icons
  COMMAND ${IMAGEMAGICK_CONVERT} ICO:${PELLUCARD_ICON} PNG32:${PELLUCARD_APP_ICON}
  DEPENDS ${PELLUCARD_ICON}
  VERBATIM)

add_custom_target(launcher_pictures ALL
  DEPENDS ${PELLUCARD_BACKGROUND} ${PELLUCARD_ICON} ${PELLUCARD_APP_ICON})
install(FILES ${PELLUCARD_BACKGROUND} ${PELLUCARD_ICON} DESTINATION share/pellucardclient)
