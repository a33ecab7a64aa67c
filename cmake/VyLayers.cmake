# The layers, lowest first: a layer's libraries link only libraries of the
# layers before it (or of its own), so that no lower layer ever sees an
# upper one. The root adds the folders in this order.
#
# stubgen stands apart: the stub generator links no project library, so
# that it shares none of their faults, and no library links it; the layers
# only run it at build time (vy_generate).
#
# Kept apart from VyHelpers.cmake so that the check runs in script mode
# too (tests/cmake/layers_test.cmake).
set(VY_LAYERS platform base environ ipc orb model client tool)

# The layer of a project library named in a DEPS list (vy::name or
# vy_name): the one it was declared with, else its name when that is a
# layer. Empty when it is neither: not a project library, or one not yet
# declared; since the layers are added lowest first, a library of a lower
# layer is always declared before its users.
function(vy_layer_of out dep)
  set(layer "")
  if(dep MATCHES "^vy(::|_)([A-Za-z0-9_]+)$")
    set(name ${CMAKE_MATCH_2})
    get_property(declared GLOBAL PROPERTY VY_LAYER_OF_${name})
    if(declared)
      set(layer ${declared})
    elseif(name IN_LIST VY_LAYERS OR name STREQUAL "stubgen")
      set(layer ${name})
    else()
      set(layer "?")
    endif()
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Sets <out> to why target <name> of <layer> may not link <deps...>, or to
# an empty text when it may. Links that are not project libraries (vy::
# or vy_ names), such as PkgConfig::TIRPC, are not judged.
function(vy_layer_fault out name layer)
  set(fault "")
  if(NOT layer IN_LIST VY_LAYERS AND NOT layer STREQUAL "stubgen")
    set(fault "${name}: '${layer}' is no layer (VY_LAYERS: ${VY_LAYERS})")
  else()
    list(FIND VY_LAYERS ${layer} own)
    foreach(dep IN LISTS ARGN)
      vy_layer_of(theirs ${dep})
      if("${theirs}" STREQUAL "")
        continue()
      elseif(theirs STREQUAL "?")
        set(fault "${name}: links ${dep}, which is no library of a lower layer")
      elseif(layer STREQUAL "stubgen")
        set(fault "${name}: the stub generator links no project library (${dep})")
      elseif(theirs STREQUAL "stubgen")
        set(fault "${name}: links the stub generator ${dep}; run it with vy_generate()")
      else()
        list(FIND VY_LAYERS ${theirs} at)
        if(at GREATER own)
          set(fault "${name}: layer ${layer} may not link ${dep} of the higher layer ${theirs}")
        endif()
      endif()
      if(fault)
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# Refuses, at configure time, a target whose links break the layer order,
# and records the layer of a library for the checks of its users.
function(vy_check_layer name layer)
  vy_layer_fault(fault ${name} ${layer} ${ARGN})
  if(fault)
    message(FATAL_ERROR "${fault}")
  endif()
  set_property(GLOBAL PROPERTY VY_LAYER_OF_${name} ${layer})
endfunction()
