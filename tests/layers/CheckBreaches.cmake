# Configures the two-library tree of breach/ once per case and checks the layer check's verdict.
# cmake -DSOURCE=<breach> -DWORK=<folder> -DCHECK=<LayerCheck.cmake> -DGENERATOR=<g> -P CheckBreaches.cmake
cmake_minimum_required(VERSION 3.21)  # a script's own policies: lists keep empty items
set(cases "none|-" "missing|src/upper/uupper.cpp includes lower/ but kvupper does not link kvlower"
          "public|kvupper links kvlower PUBLIC, but none of its headers includes it")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 breach)
  list(GET case 1 expected)
  file(REMOVE_RECURSE ${WORK}/${breach})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${breach} -G ${GENERATOR}
                          -DBREACH=${breach} -DKV_LAYER_CHECK=${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(expected STREQUAL "-")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the sound tree is refused:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    message(FATAL_ERROR "BREACH=${breach} configures: the check let it through")
  elseif(NOT flat MATCHES "The layering does not hold")
    message(FATAL_ERROR "BREACH=${breach} fails, but not for the layering:\n${out}")
  else()
    string(REGEX REPLACE "[ \n]+" " " want "${expected}")
    string(FIND "${flat}" "${want}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "BREACH=${breach} fails without naming \"${expected}\":\n${out}")
    endif()
  endif()
  message(STATUS "BREACH=${breach}: as it should")
endforeach()
