# Cross builds for Windows: every test program runs through build/wine-run, which starts Wine with
# the MinGW runtime and the Windows Qt on its search path, in the build's own Wine prefix unless
# WINEPREFIX names another one.
find_program(KV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(kv_wine_dirs)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE kv_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${kv_dll}" OR NOT EXISTS "${kv_dll}")
    message(FATAL_ERROR "The MinGW runtime ${dll} was not found")
  endif()
  get_filename_component(kv_dir "${kv_dll}" DIRECTORY)
  get_filename_component(kv_dir "${kv_dir}" REALPATH)
  list(APPEND kv_wine_dirs "${kv_dir}")
endforeach()
if(QT6_INSTALL_PREFIX)
  list(APPEND kv_wine_dirs "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
endif()
list(REMOVE_DUPLICATES kv_wine_dirs)

# WINEPATH holds Windows paths: the host's root is drive Z:.
set(kv_winepath)
foreach(d ${kv_wine_dirs})
  string(REPLACE "/" "\\" d "Z:${d}")
  string(APPEND kv_winepath "${d};")
endforeach()
set(kv_fonts /usr/share/fonts/truetype/dejavu)
string(REPLACE "/" "\\" kv_fonts "Z:${kv_fonts}")

set(KV_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(WRITE ${KV_WINE_RUN} "#!/bin/sh
# Runs a Windows program of this build under Wine.
export WINEPATH='${kv_winepath}'
export WINEPREFIX=\"\${WINEPREFIX:-${CMAKE_BINARY_DIR}/wineprefix}\"
export WINEDEBUG=\"\${WINEDEBUG:--all}\"
export WINEDLLOVERRIDES=\"\${WINEDLLOVERRIDES:-mscoree,mshtml=}\"
# Wine hands QT_* variables to the program only in their WINE-prefixed form; offscreen text needs
# a font folder.
export WINEQT_QPA_FONTDIR='${kv_fonts}'
exec '${KV_WINE}' \"\$@\"
")
file(CHMOD ${KV_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KV_WINE_RUN})
