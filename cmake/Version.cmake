# The program's version is written once, in project(VERSION) of the root CMakeLists.txt; everything
# else takes it from there: the Windows resource script and manifest configured below, the
# program's own version table (src/info), the Debian package and man pages (cmake/Package.cmake),
# and the zip's name (scripts/windows/package-zip reads CMAKE_PROJECT_VERSION).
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

# The resource script and the manifest it embeds, in build/resources; the icon stays in resources/.
set(KV_RESOURCES_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
set(KV_RESOURCES_BINARY_DIR ${CMAKE_BINARY_DIR}/resources)
set(KV_RESOURCE_SCRIPT ${KV_RESOURCES_BINARY_DIR}/Kvset540.rc)
configure_file(${KV_RESOURCES_SOURCE_DIR}/Kvset540.manifest.in
               ${KV_RESOURCES_BINARY_DIR}/Kvset540.manifest @ONLY)
configure_file(${KV_RESOURCES_SOURCE_DIR}/Kvset540.rc.in ${KV_RESOURCE_SCRIPT} @ONLY)
