# Installs Glimra like any desktop application (the executable, a desktop
# entry, icons in the hicolor theme, AppStream metainfo) and packs it as a
# Debian package with CPack.
include(GNUInstallDirs)

# The identity is compiled into the program: read it from there, so that the
# desktop entry, the icons and the program can never name different things.
function(glimra_identity variable constant)
  file(STRINGS ${CMAKE_SOURCE_DIR}/config/context.h line REGEX "${constant} = \"")
  string(REGEX REPLACE ".*${constant} = \"([^\"]*)\".*" "\\1" value "${line}")
  if(value STREQUAL "")
    message(FATAL_ERROR "config/context.h has no ${constant}")
  endif()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()
glimra_identity(GLIMRA_NAME kProductName)
glimra_identity(GLIMRA_TAGLINE kDescription)
glimra_identity(GLIMRA_APP_ID kIdentifier)
glimra_identity(GLIMRA_VERSION kVersion)
if(NOT GLIMRA_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the program says version ${GLIMRA_VERSION}, the project ${PROJECT_VERSION}")
endif()
# AppStream wants a summary that is no sentence.
string(REGEX REPLACE "\\.$" "" GLIMRA_SUMMARY "${GLIMRA_TAGLINE}")
set(GLIMRA_RELEASE_DATE 2026-12-16)
set(GLIMRA_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 00:00:00 +0000")
set(GLIMRA_DEVELOPER "Glimra developers")
set(GLIMRA_MAINTAINER "${GLIMRA_DEVELOPER} <developers@glimra.app>")
set(GLIMRA_HOMEPAGE "https://glimra.app/")
# Who makes it, in the form the system's AppStream reads: AppStream 1.0 (Debian 13) names the
# developer in <developer> and calls <developer_name> outdated, 0.16 (Debian 12) knows only the latter.
set(GLIMRA_METAINFO_DEVELOPER "<developer id=\"app.glimra\">\n    <name>${GLIMRA_DEVELOPER}</name>\n  </developer>")
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} --version OUTPUT_VARIABLE appstream_version ERROR_QUIET)
  if(appstream_version MATCHES "version: ([0-9.]+)" AND CMAKE_MATCH_1 VERSION_LESS 1.0)
    set(GLIMRA_METAINFO_DEVELOPER "<developer_name>${GLIMRA_DEVELOPER}</developer_name>")
  endif()
endif()

# The build tree mirrors the installed share/ folder: the program run from the
# build tree takes its tray icon from share/icons beside it.
set(GLIMRA_SHARE ${CMAKE_BINARY_DIR}/share)
set(GLIMRA_ICONS 32x32=32x32.png 128x128=128x128.png 256x256=128x128@2x.png)
set(icon_outputs)
foreach(pair ${GLIMRA_ICONS})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 size)
  list(GET pair 1 source)
  set(output ${GLIMRA_SHARE}/icons/hicolor/${size}/apps/${GLIMRA_APP_ID}.png)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/config/icons/${source} ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/config/icons/${source} VERBATIM)
  list(APPEND icon_outputs ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# Debian wants the changelog and the manual page compressed, with no time stamp in them (-n) so that
# two builds of the same sources give the same package.
function(glimra_gzipped template output)
  configure_file(${template} ${output} @ONLY)
  add_custom_command(OUTPUT ${output}.gz COMMAND gzip -9nkf ${output} DEPENDS ${output} VERBATIM)
endfunction()
set(GLIMRA_DOC ${CMAKE_BINARY_DIR}/doc)
glimra_gzipped(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${GLIMRA_DOC}/changelog)
set(GLIMRA_MAN ${CMAKE_BINARY_DIR}/man)
glimra_gzipped(${CMAKE_SOURCE_DIR}/packaging/glimra.1.in ${GLIMRA_MAN}/glimra.1)
add_custom_target(glimra_share ALL DEPENDS ${icon_outputs} ${GLIMRA_DOC}/changelog.gz ${GLIMRA_MAN}/glimra.1.gz)
add_dependencies(glimra glimra_share)

configure_file(${CMAKE_SOURCE_DIR}/packaging/app.desktop.in
  ${GLIMRA_SHARE}/applications/${GLIMRA_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo.xml.in
  ${GLIMRA_SHARE}/metainfo/${GLIMRA_APP_ID}.metainfo.xml @ONLY)

install(TARGETS glimra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Found by the program relative to its own folder (see src/shell/gtk/web_view_process.cpp).
install(TARGETS glimra-web-view RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/glimra)
install(FILES ${GLIMRA_SHARE}/applications/${GLIMRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GLIMRA_SHARE}/metainfo/${GLIMRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${GLIMRA_DOC}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${GLIMRA_MAN}/glimra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- the Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimra)
set(CPACK_PACKAGE_VENDOR "${GLIMRA_NAME}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated pointer character with eyes and a personality")
set(CPACK_PACKAGE_DESCRIPTION
  "Glimra hides the mouse pointer and draws in its place an animated arrow\n\
character with eyes, brows, a mouth and arms. It rides on the pointer,\n\
ages with the local clock, and reacts to clicks, typing, scrolling, sleep\n\
and wake and the application in front. A tray menu, a settings window and\n\
the shortcut Super+Shift+C control it. It needs an X11 session with a\n\
compositing manager.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Whatever the builder's umask, the package's folders are the usual 0755.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLIMRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GLIMRA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The volume reactions read the sound server through one of these tools.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio-utils | wireplumber")
# The icon cache and the menus are refreshed by Debian's own triggers on these
# folders: the package needs no maintainer scripts.
include(CPack)
