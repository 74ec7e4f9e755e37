# The programs' manual pages, section 1: each compressed at build time as Debian
# keeps them (gzip -9n: no name or time stamp in the header, so the same page
# makes the same file) and installed under the man directory.
include(GNUInstallDirs)
find_program(W16_GZIP gzip REQUIRED)

set(W16_MAN_PAGES keldowan keldowan-cli quillix progman volmirex w16mkview w16mkdisk)
set(W16_MAN_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)
set(w16_man_files "")
foreach(page IN LISTS W16_MAN_PAGES)
  set(source ${CMAKE_CURRENT_LIST_DIR}/man/${page}.1)
  set(compressed ${W16_MAN_BUILD_DIR}/${page}.1.gz)
  # gzip gives its output the input's time; the touch makes the page newer than its source.
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${W16_MAN_BUILD_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${W16_MAN_BUILD_DIR}/${page}.1
    COMMAND ${W16_GZIP} -9nf ${W16_MAN_BUILD_DIR}/${page}.1
    COMMAND ${CMAKE_COMMAND} -E touch ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND w16_man_files ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${w16_man_files})
install(FILES ${w16_man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
