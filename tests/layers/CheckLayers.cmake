# Builds the layering probes: each of BUILDS must compile, each TARGET=HEADER of FAILS must fail
# because HEADER is not found.
# cmake -DBUILD_DIR=<build> -DBUILDS=<target;…> -DFAILS=<target=header;…> -P CheckLayers.cmake
function(kv_build_probe target)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

foreach(target ${BUILDS})
  kv_build_probe(${target})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${target} (a declared edge) does not build:\n${out}")
  endif()
  message(STATUS "${target}: builds, as it should")
endforeach()

foreach(probe ${FAILS})
  string(REPLACE "=" ";" probe "${probe}")
  list(GET probe 0 target)
  list(GET probe 1 header)
  kv_build_probe(${target})
  if(rc EQUAL 0)
    message(FATAL_ERROR "${target} builds: ${header} is visible across an undeclared edge")
  endif()
  string(REPLACE "." "\\." pattern "${header}")
  # gcc: "fatal error: a/b.h: No such file or directory"; clang: "... 'a/b.h' file not found"
  if(NOT out MATCHES "${pattern}'?:? (No such file or directory|file not found)")
    message(FATAL_ERROR "${target} fails, but not for want of ${header}:\n${out}")
  endif()
  message(STATUS "${target}: ${header} not found, as it should be")
endforeach()
