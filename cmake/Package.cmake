# The Debian package (scripts/package-deb): man pages, bash completion and documents installed
# beside the programs, and CPack's DEB generator with the dependencies computed by dpkg-shlibdeps.
include(GNUInstallDirs)

set(KV_DEB_MAINTAINER "Kvset540 project <maintainers@kvset540.example>" CACHE STRING
    "The Debian package's maintainer")
set(kv_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(kv_man ${CMAKE_BINARY_DIR}/man)
set(kv_docdir ${CMAKE_INSTALL_DATADIR}/doc/kvset540)
file(MAKE_DIRECTORY ${kv_man})

# The man pages of the command-line programs, from their own --help and an include file each.
find_program(KV_HELP2MAN help2man)
set(kv_man_pages)
if(KV_HELP2MAN)
  set(kv_man_programs kvset540-cli)
  if(TARGET kvset540-sim)
    list(APPEND kv_man_programs kvset540-sim)
  endif()
  foreach(p ${kv_man_programs})
    add_custom_command(OUTPUT ${kv_man}/${p}.1.gz
      COMMAND ${KV_HELP2MAN} --locale=C.UTF-8 --no-info --version-string=${PROJECT_VERSION}
              --include=${kv_packaging}/${p}.h2m --output=${kv_man}/${p}.1 $<TARGET_FILE:${p}>
      COMMAND gzip -9nf ${kv_man}/${p}.1
      DEPENDS ${p} ${kv_packaging}/${p}.h2m
      COMMENT "Man page of ${p}"
      VERBATIM)
    list(APPEND kv_man_pages ${kv_man}/${p}.1.gz)
  endforeach()
else()
  message(STATUS "help2man not found: no man pages for kvset540-cli and kvset540-sim")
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
# the user's guide (the developers' README.md stays in the source).
configure_file(${kv_packaging}/changelog ${kv_man}/changelog @ONLY)
configure_file(${kv_packaging}/user-guide.md ${kv_man}/user-guide.md COPYONLY)
set(kv_docs)
foreach(d changelog user-guide.md)
  add_custom_command(OUTPUT ${kv_man}/${d}.gz
    COMMAND gzip -9nc ${kv_man}/${d} > ${kv_man}/${d}.gz
    DEPENDS ${kv_man}/${d}
    VERBATIM)
  list(APPEND kv_docs ${kv_man}/${d}.gz)
endforeach()
add_custom_target(kv_package_files ALL DEPENDS ${kv_man_pages} ${kv_docs})

install(FILES ${kv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kv_packaging}/kvset540-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvset540-cli)
install(FILES ${kv_packaging}/copyright ${kv_docs} DESTINATION ${kv_docdir})
if(TARGET kvset540)
  # The window's entry for software centres; its id is the site's (src/info/uAbout.h) reversed.
  install(FILES ${kv_packaging}/org.example.kvset540.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# A stripped install (the package, cmake --install --strip) also drops the compiler's .comment
# and .note sections, as Debian's dh_strip does (the build ID's .note.gnu.build-id stays).
set(kv_program_names)
foreach(p kvset540 kvset540-cli kvset540-sim)
  if(TARGET ${p})
    list(APPEND kv_program_names ${p})
  endif()
endforeach()
install(CODE "set(kv_strip \"${CMAKE_STRIP}\")
set(kv_bindir \"${CMAKE_INSTALL_BINDIR}\")
set(kv_program_names \"${kv_program_names}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(p IN LISTS kv_program_names)
      execute_process(COMMAND "${kv_strip}" --remove-section=.comment --remove-section=.note
                              "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${kv_bindir}/${p}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])

set(kv_dir_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kv_dir_permissions})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvset540)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kvset540 project")
set(CPACK_PACKAGE_CONTACT "${KV_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure the Kvarel 540-2 display-board controller")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A window (kvset540) and a command-line tool (kvset540-cli) with which a
fuel-dispenser service engineer reads and writes the configuration of the
Кварел 540-2 display-board controller over a serial line (protocol 2.0):
network address, mode, litre counter and device parameters of both hoses.
A built-in simulator lets every command be tried without hardware, and
kvset540-sim serves it on a pseudo-terminal.
.
Opening a serial port needs membership of the group that owns it (usually
dialout): join it with sudo usermod -aG dialout $USER, then log in again.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in Russian, as the rest of the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kv_dir_permissions})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(KV_DEB_OUTPUT_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "The folder the package is written to")
set(CPACK_OUTPUT_FILE_PREFIX ${KV_DEB_OUTPUT_DIR})
include(CPack)
