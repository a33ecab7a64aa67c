# cmake -P layers_test.cmake: the layer order's judgement of a table of
# links, each case "name|layer|deps (comma-separated)|expected fault or -".
cmake_minimum_required(VERSION 3.24)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VyLayers.cmake)

set(cases
  "orb|orb|vy::ipc,vy::environ,vy::base,PkgConfig::TIRPC|-"
  "tool|tool|vy::environ|-"
  "model|model|vy::orb,vy_base|-"
  "environ|environ|vy::orb|layer environ may not link vy::orb of the higher layer orb"
  "platform|platform|vy_base|layer platform may not link vy_base of the higher layer base"
  "ipc|ipc|vy::base,vy::client|may not link vy::client of the higher layer client"
  "vyenv|tool|vy::tool,vy::nosuch|links vy::nosuch, which is no library of a lower layer"
  "helpers|support|vy::base|'support' is no layer"
  "vy_stubgen|stubgen|vy::base|the stub generator links no project library"
  "vy_stubgen|stubgen||-"
  "orb|orb|vy_stubgen|links the stub generator vy_stubgen"
)

# A library declared with a layer other than its name is judged by it.
set_property(GLOBAL PROPERTY VY_LAYER_OF_orbservices orb)
list(APPEND cases
  "tool|tool|vy::orbservices|-"
  "ipc|ipc|vy::orbservices|may not link vy::orbservices of the higher layer orb")

set(failed 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 name)
  list(GET f 1 layer)
  list(GET f 2 deps)
  list(GET f 3 expected)
  string(REPLACE "," ";" deps "${deps}")
  vy_layer_fault(fault ${name} ${layer} ${deps})
  if(expected STREQUAL "-")
    set(ok FALSE)
    if(fault STREQUAL "")
      set(ok TRUE)
    endif()
  else()
    string(FIND "${fault}" "${expected}" at)
    set(ok FALSE)
    if(at GREATER_EQUAL 0)
      set(ok TRUE)
    endif()
  endif()
  if(NOT ok)
    message("FAILED ${c}: got '${fault}'")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "layer check: cases failed")
endif()
