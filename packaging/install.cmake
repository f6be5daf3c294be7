# ---- installing --------------------------------------------------------------------------------------
# `cmake --install` lays the intro out as a desktop installs a game (debian/ makes the Debian packages
# quillbrook and quillbrook-capture of it): the launcher and quillbrook-capture in games/, the intro
# itself in libexec/, the two data files in share/games/quillbrook, a menu entry, icons, AppStream
# metadata, manual pages and the pictures the metadata mentions. The menu entry names the data folder
# with the prefix given at configure time.
set(QUILL_BINDIR games)
set(QUILL_LIBEXECDIR libexec/quillbrook)
set(QUILL_DATADIR share/games/quillbrook)
set(QUILL_DOCDIR share/doc/quillbrook)
# The launcher and quillbrook-capture find the intro and its data from where they are, so an
# unpacked tree works wherever it lies (the package test runs one that is not installed).
file(RELATIVE_PATH QUILL_DATA_FROM_BINDIR /p/${QUILL_BINDIR} /p/${QUILL_DATADIR})
file(RELATIVE_PATH QUILL_LIBEXEC_FROM_BINDIR /p/${QUILL_BINDIR} /p/${QUILL_LIBEXECDIR})
file(RELATIVE_PATH QUILL_BINDIR_FROM_LIBEXEC /p/${QUILL_LIBEXECDIR} /p/${QUILL_BINDIR})
# The intro tells an installed user, who has no scripts/run, only what lies beside its launcher.
set_property(SOURCE platform/backend/registry.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             QUILL_BINDIR_FROM_LIBEXEC="${QUILL_BINDIR_FROM_LIBEXEC}")
set(QUILL_INSTALLED_DATADIR ${CMAKE_INSTALL_PREFIX}/${QUILL_DATADIR})
set(QUILL_INSTALLED_LAUNCHER ${CMAKE_INSTALL_PREFIX}/${QUILL_BINDIR}/quillbrook)

set(PKG_SRC ${CMAKE_SOURCE_DIR}/packaging)
set(PKG_GEN ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PKG_SRC}/quillbrook.in ${PKG_GEN}/quillbrook @ONLY)
configure_file(${PKG_SRC}/quillbrook.desktop.in ${PKG_GEN}/quillbrook.desktop @ONLY)

install(PROGRAMS ${PKG_GEN}/quillbrook DESTINATION ${QUILL_BINDIR})
install(TARGETS quillbrook RUNTIME DESTINATION ${QUILL_LIBEXECDIR})
install(FILES ${DATA_FILES} DESTINATION ${QUILL_DATADIR})
install(FILES ${PKG_GEN}/quillbrook.desktop DESTINATION share/applications)
install(FILES ${PKG_SRC}/org.quillbrook.quillbrook.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/docs/capture-frame.png ${CMAKE_SOURCE_DIR}/docs/preview.webp
        DESTINATION ${QUILL_DOCDIR})
if(TARGET quillbrook-capture)
  target_compile_definitions(quillbrook-capture PRIVATE QUILL_DATA_FROM_BINDIR="${QUILL_DATA_FROM_BINDIR}")
  install(TARGETS quillbrook-capture RUNTIME DESTINATION ${QUILL_BINDIR})
endif()

# The icon theme's sizes, drawn from the program's own icon art.
add_executable(quill-icons tools/icons/main.cpp resources/icon.cpp)
target_include_directories(quill-icons PRIVATE platform/include ${STB_INCLUDE})
add_custom_command(
  OUTPUT ${PKG_GEN}/icons/256x256/apps/quillbrook.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PKG_GEN}/icons
  COMMAND quill-icons ${PKG_GEN}/icons
  DEPENDS quill-icons
  COMMENT "Drawing the icon theme's sizes")

set(PKG_OUTPUTS ${PKG_GEN}/icons/256x256/apps/quillbrook.png)

# The manual pages are made from the programs' own --help, so they say what the programs say.
find_program(HELP2MAN help2man)
if(HELP2MAN AND TARGET quillbrook-capture)
  add_custom_command(
    OUTPUT ${PKG_GEN}/man/quillbrook.6 ${PKG_GEN}/man/quillbrook-capture.6
    COMMAND ${PKG_SRC}/manpages $<TARGET_FILE:quillbrook> $<TARGET_FILE:quillbrook-capture> ${PKG_GEN}/man
    DEPENDS quillbrook quillbrook-capture ${PKG_SRC}/manpages ${PKG_SRC}/quillbrook.h2m ${PKG_SRC}/quillbrook-capture.h2m
            ${CMAKE_SOURCE_DIR}/debian/changelog
    COMMENT "Writing the manual pages from --help")
  list(APPEND PKG_OUTPUTS ${PKG_GEN}/man/quillbrook.6 ${PKG_GEN}/man/quillbrook-capture.6)
  install(FILES ${PKG_GEN}/man/quillbrook.6 ${PKG_GEN}/man/quillbrook-capture.6 DESTINATION share/man/man6)
else()
  message(STATUS "help2man not found: no manual pages")
endif()
if(QUILL_SANITIZE)
  add_custom_target(package-files DEPENDS ${PKG_OUTPUTS})  # a sanitized build is not for installing
else()
  add_custom_target(package-files ALL DEPENDS ${PKG_OUTPUTS})
endif()
install(DIRECTORY ${PKG_GEN}/icons/ DESTINATION share/icons/hicolor)
