# The program's version is written once, in project(VERSION) of the root CMakeLists.txt; everything
# else takes it from there: the Windows resource script and manifest configured below, the
# program's own version table (src/info), the Debian package and man pages (cmake/Package.cmake),
# and the names of the zip and the installer (scripts/windows/stage and package-msi read
# CMAKE_PROJECT_VERSION).
foreach(part MAJOR MINOR PATCH TWEAK)
  set(kv_version_${part} 0)
  if(NOT PROJECT_VERSION_${part} STREQUAL "")
    set(kv_version_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()
# The file version: four numbers with dots (the version strings, the manifest), and with commas
# (the resource's fixed block).
set(KV_FILE_VERSION
    "${kv_version_MAJOR}.${kv_version_MINOR}.${kv_version_PATCH}.${kv_version_TWEAK}")
string(REPLACE "." "," KV_FILE_VERSION_COMMAS "${KV_FILE_VERSION}")
# The product version the about box shows: the major number, a dot, then the minor and patch
# numbers run together.
set(KV_PRODUCT_VERSION "${kv_version_MAJOR}.${kv_version_MINOR}${kv_version_PATCH}")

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
