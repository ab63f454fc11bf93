# The Debian packages (scripts/package-deb): man pages, bash completion and documents installed
# beside the programs, and CPack's DEB generator with the dependencies computed by dpkg-shlibdeps.
# Two packages, one per install component (cmake/Project.cmake): kvset540-cli, the command-line
# programs that need no Qt and no display, and kvset540, the window, which depends on it.
include(GNUInstallDirs)

set(KV_DEB_MAINTAINER "Kvset540 project <${KV_MAIL_ADDRESS}>" CACHE STRING
    "The Debian packages' maintainer")
set(kv_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(kv_man ${CMAKE_BINARY_DIR}/man)
set(kv_docdir ${CMAKE_INSTALL_DATADIR}/doc/kvset540)
set(kv_cli_docdir ${CMAKE_INSTALL_DATADIR}/doc/kvset540-cli)
file(MAKE_DIRECTORY ${kv_man})

# The man pages of the command-line programs, from their own --help and an include file each
# (help2man: scripts/setup installs it), in Russian as the programs speak: help2man runs in the
# locale ru_RU.UTF-8, which finds the Russian headings of the --help ("Использование:",
# "Параметры:") and names the sections in Russian. The locale is compiled into the build folder
# (localedef, from the locales package's sources), so the machine needs no Russian locale set
# up. Without either the configure fails rather than leave the pages out of the install;
# KV_MAN_PAGES=OFF builds without them.
option(KV_MAN_PAGES "Make the command-line programs' man pages (needs help2man and locales)" ON)
set(kv_man_pages)
set(kv_cli_man_pages)
if(KV_MAN_PAGES)
  find_program(KV_HELP2MAN help2man)
  find_program(KV_LOCALEDEF localedef)
  if(NOT KV_HELP2MAN OR NOT KV_LOCALEDEF OR NOT EXISTS /usr/share/i18n/locales/ru_RU)
    message(FATAL_ERROR "help2man or the locales package not found: install them (scripts/setup) "
                        "or configure with -DKV_MAN_PAGES=OFF to build without the command-line "
                        "programs' man pages")
  endif()
  set(kv_locales ${CMAKE_BINARY_DIR}/locale)
  set(kv_ru ${kv_locales}/ru_RU.UTF-8)
  add_custom_command(OUTPUT ${kv_ru}/LC_MESSAGES/SYS_LC_MESSAGES
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kv_locales}
    COMMAND ${KV_LOCALEDEF} --no-archive -i ru_RU -f UTF-8 ${kv_ru}
    COMMENT "The locale ru_RU.UTF-8 for the man pages"
    VERBATIM)
  set(kv_man_programs kvset540-cli)
  if(TARGET kvset540-sim)
    list(APPEND kv_man_programs kvset540-sim)
  endif()
  foreach(p ${kv_man_programs})
    add_custom_command(OUTPUT ${kv_man}/${p}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env LOCPATH=${kv_locales}
              ${KV_HELP2MAN} --locale=ru_RU.UTF-8 --no-info --version-string=${PROJECT_VERSION}
              --include=${kv_packaging}/${p}.h2m --output=${kv_man}/${p}.1 $<TARGET_FILE:${p}>
      COMMAND gzip -9nf ${kv_man}/${p}.1
      DEPENDS ${p} ${kv_packaging}/${p}.h2m ${kv_ru}/LC_MESSAGES/SYS_LC_MESSAGES
      COMMENT "Man page of ${p}"
      VERBATIM)
    list(APPEND kv_cli_man_pages ${kv_man}/${p}.1.gz)
  endforeach()
else()
  message(STATUS "KV_MAN_PAGES is OFF: no man pages for kvset540-cli and kvset540-sim")
endif()

# The window takes no --help of its own: its page is written by hand.
if(TARGET kvset540)
  configure_file(${kv_packaging}/kvset540.1 ${kv_man}/kvset540.1 @ONLY)
  add_custom_command(OUTPUT ${kv_man}/kvset540.1.gz
    COMMAND gzip -9nc ${kv_man}/kvset540.1 > ${kv_man}/kvset540.1.gz
    DEPENDS ${kv_man}/kvset540.1
    VERBATIM)
  list(APPEND kv_man_pages ${kv_man}/kvset540.1.gz)
endif()

# The documents of /usr/share/doc/kvset540, compressed as Debian's policy asks: the changelog and
# the user's guide, docs/guide.md (the developers' README.md stays in the source).
configure_file(${kv_packaging}/changelog ${kv_man}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/docs/guide.md ${kv_man}/user-guide.md COPYONLY)
set(kv_docs)
foreach(d changelog user-guide.md)
  add_custom_command(OUTPUT ${kv_man}/${d}.gz
    COMMAND gzip -9nc ${kv_man}/${d} > ${kv_man}/${d}.gz
    DEPENDS ${kv_man}/${d}
    VERBATIM)
  list(APPEND kv_docs ${kv_man}/${d}.gz)
endforeach()
add_custom_target(kv_package_files ALL DEPENDS ${kv_man_pages} ${kv_cli_man_pages} ${kv_docs})

install(FILES ${kv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kv_cli_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
install(FILES ${kv_packaging}/kvset540-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvset540-cli
        COMPONENT cli)
# Each package's own copy: the command-line one is installed without the window's.
install(FILES ${kv_packaging}/copyright ${kv_docs} DESTINATION ${kv_cli_docdir} COMPONENT cli)
install(FILES ${kv_packaging}/copyright ${kv_docs} DESTINATION ${kv_docdir})
if(TARGET kv_guide)
  # The guide the window's "Справка" shows, with its pictures, uncompressed (src/ui/uGuide.h).
  install(FILES ${CMAKE_SOURCE_DIR}/docs/guide.md DESTINATION ${CMAKE_INSTALL_DATADIR}/kvset540/guide)
  list(TRANSFORM KV_GUIDE_PICTURES PREPEND ${CMAKE_SOURCE_DIR}/docs/screenshots/
       OUTPUT_VARIABLE kv_guide_pictures)
  install(FILES ${kv_guide_pictures} DESTINATION ${CMAKE_INSTALL_DATADIR}/kvset540/guide/screenshots)
endif()
if(TARGET kvset540)
  # The window's entry for software centres, named by the window's id (cmake/Project.cmake) as the
  # menu entry is; with the type of the configuration files that entry opens.
  set(kv_metainfo ${kv_man}/${KV_APP_ID}.metainfo.xml)
  configure_file(${kv_packaging}/org.example.kvset540.metainfo.xml ${kv_metainfo} @ONLY)
  install(FILES ${kv_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${kv_packaging}/kvset540.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME ${KV_APP_ID}.xml)
endif()

# A stripped install (the package, cmake --install --strip) also drops the compiler's .comment
# and .note sections, as Debian's dh_strip does (the build ID's .note.gnu.build-id stays).
set(kv_program_names)
foreach(p kvset540 kvset540-cli kvset540-sim)
  if(TARGET ${p})
    list(APPEND kv_program_names ${p})
  endif()
endforeach()
foreach(c window cli)
  install(CODE "set(kv_strip \"${CMAKE_STRIP}\")
set(kv_bindir \"${CMAKE_INSTALL_BINDIR}\")
set(kv_program_names \"${kv_program_names}\")" COMPONENT ${c})
endforeach()
# Each component's install strips the programs it installed (a package is made from one).
foreach(c window cli)
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(p IN LISTS kv_program_names)
        set(f "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${kv_bindir}/${p}")
        if(EXISTS "${f}")
          execute_process(COMMAND "${kv_strip}" --remove-section=.comment --remove-section=.note
                                  "${f}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endforeach()
    endif()
  ]] COMPONENT ${c})
endforeach()

set(kv_dir_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kv_dir_permissions})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvset540)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kvset540 project")
set(CPACK_PACKAGE_CONTACT "${KV_DEB_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET kvset540)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(kv_dialout "Opening a serial port needs membership of the group that owns it (usually
dialout): join it with sudo usermod -aG dialout $USER, then log in again.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kvset540-cli)
set(CPACK_COMPONENT_CLI_DESCRIPTION "configure the Kvarel 540-2 display-board controller (command line)")
set(CPACK_DEBIAN_CLI_DESCRIPTION "configure the Kvarel 540-2 display-board controller (command line)
The command-line tool kvset540-cli, with which a fuel-dispenser service
engineer reads and writes the configuration of the Кварел 540-2
display-board controller over a serial line (protocol 2.0): network address,
mode, litre counter and device parameters of both hoses, as a text table or
JSON. It needs no display. A built-in simulator lets every command be tried
without hardware, and kvset540-sim serves it on a pseudo-terminal.
.
${kv_dialout}")
# Older kvset540 packages held the command-line programs themselves.
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "kvset540 (<< ${PROJECT_VERSION})")
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "kvset540 (<< ${PROJECT_VERSION})")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kvset540)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION "configure the Kvarel 540-2 display-board controller")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "configure the Kvarel 540-2 display-board controller
A window (kvset540) with which a fuel-dispenser service engineer reads and
writes the configuration of the Кварел 540-2 display-board controller over a
serial line (protocol 2.0): network address, mode, litre counter and device
parameters of both hoses, edited in a table, each write read back and checked,
every frame exchanged shown in a terminal. A built-in simulator lets every
command be tried without hardware. The command-line tool comes with it, in
kvset540-cli.
.
${kv_dialout}")
# The guide, the man pages and the quick start name the command-line tool beside the window: one
# install of the window gives both, of the same build.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "kvset540-cli (= ${PROJECT_VERSION})")
# Qt's own dialogs in Russian, as the rest of the window.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "qt6-translations-l10n")

set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV_SITE_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kv_dir_permissions})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(KV_DEB_OUTPUT_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "The folder the packages are written to")
set(CPACK_OUTPUT_FILE_PREFIX ${KV_DEB_OUTPUT_DIR})
include(CPack)
