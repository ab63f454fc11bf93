# The program's version is written once, in project(VERSION) of the root CMakeLists.txt; everything
# else takes it from there: the Windows resource script and manifest configured below, the
# program's own version table (src/info), the Debian package and man pages (cmake/Package.cmake),
# and the names of the zip and the installer (scripts/windows/stage and package-msi read
# CMAKE_PROJECT_VERSION).
# Three numbers, the one form a user reads everywhere: the about box, the version strings Explorer
# shows, the installer and Programs and Features (Windows Installer compares three numbers), the
# names of the zip and the installer.
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "project(VERSION ${PROJECT_VERSION}): the version is three numbers, X.Y.Z")
endif()
set(KV_VERSION_TEXT "${PROJECT_VERSION}")
# Windows' own four numbers, for the resource's fixed block (with commas) and the manifest's
# assembly identity (with dots), which hold nothing else: X.Y.Z.0.
set(KV_FILE_VERSION "${PROJECT_VERSION}.0")
string(REPLACE "." "," KV_FILE_VERSION_COMMAS "${KV_FILE_VERSION}")

# Each program's resource script and the manifest it embeds, in build/resources, written from the
# one template pair resources/Kvset540.rc.in and .manifest.in; the icon stays in resources/.
#   kv_configure_resources(STEM SCRIPT_VARIABLE MANIFEST_NAME DESCRIPTION INTERNAL_NAME
#                          [ORIGINAL_FILENAME])
set(KV_RESOURCES_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
set(KV_RESOURCES_BINARY_DIR ${CMAKE_BINARY_DIR}/resources)
function(kv_configure_resources stem script_variable manifest_name description internal_name)
  set(KV_MANIFEST_NAME ${manifest_name})
  set(KV_MANIFEST_DESCRIPTION ${internal_name})
  set(KV_RC_MANIFEST ${KV_RESOURCES_BINARY_DIR}/${stem}.manifest)
  set(KV_RC_FILE_DESCRIPTION ${description})
  set(KV_RC_INTERNAL_NAME ${internal_name})
  set(KV_RC_ORIGINAL_FILENAME "")
  if(ARGC GREATER 5)
    set(KV_RC_ORIGINAL_FILENAME "            VALUE \"OriginalFilename\", \"${ARGV5}\"")
  endif()
  configure_file(${KV_RESOURCES_SOURCE_DIR}/Kvset540.manifest.in ${KV_RC_MANIFEST} @ONLY)
  configure_file(${KV_RESOURCES_SOURCE_DIR}/Kvset540.rc.in ${KV_RESOURCES_BINARY_DIR}/${stem}.rc
                 @ONLY)
  set(${script_variable} ${KV_RESOURCES_BINARY_DIR}/${stem}.rc PARENT_SCOPE)
endfunction()
# The window's program. Its strings are also the table src/info/uVersion.cpp compiles in for other
# systems.
kv_configure_resources(Kvset540 KV_RESOURCE_SCRIPT Kvarel.Kvset540
                       "Настройка \"\"Кварел 540-2\"\"" Kvset540 kvset540.exe)
# The command-line tool.
kv_configure_resources(kvset540-cli KV_CLI_RESOURCE_SCRIPT Kvarel.Kvset540.Cli
                       "Настройка \"\"Кварел 540-2\"\" из командной строки" kvset540-cli
                       kvset540-cli.exe)
