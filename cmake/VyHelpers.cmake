# One wrapper per target kind: every library, program and test gets the
# same warnings, the sanitizer switch and a vy:: alias; libraries and
# programs are held to the layer order (VyLayers.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/VyLayers.cmake)

if(VY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(vy_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vy_library(name [OBJECT] [LAYER layer] SOURCES a.cpp b.cpp DEPS vy::base)
# makes vy_<name>, alias vy::<name>, of the layer <name> unless LAYER names
# another; a dependency on a library of a higher layer stops the configure.
#
# OBJECT is for classes that register themselves from static initialisers:
# a static archive would leave their objects out of every program, since
# nothing names them. Every target that links an OBJECT library, directly
# or through other libraries, gets each of its object files once.
#
# Without sources (a layer whose files are still to come) the library is
# only its links, so that its users can name it already.
function(vy_library name)
  cmake_parse_arguments(A "OBJECT" "LAYER" "SOURCES;DEPS" ${ARGN})
  if(NOT A_LAYER)
    set(A_LAYER ${name})
  endif()
  vy_check_layer(${name} ${A_LAYER} ${A_DEPS})
  set(includes ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(NOT A_SOURCES)
    add_library(vy_${name} INTERFACE)
    target_include_directories(vy_${name} INTERFACE ${includes})
    target_link_libraries(vy_${name} INTERFACE ${A_DEPS})
  elseif(A_OBJECT)
    # A plain OBJECT library hands its objects only to the targets that
    # link it directly; the interface library in front passes them on to
    # every user, and the link line keeps each object once.
    add_library(vy_${name}_objects OBJECT ${A_SOURCES})
    target_include_directories(vy_${name}_objects PUBLIC ${includes})
    target_link_libraries(vy_${name}_objects PUBLIC ${A_DEPS})
    vy_warnings(vy_${name}_objects)
    add_library(vy_${name} INTERFACE)
    target_link_libraries(vy_${name} INTERFACE
      vy_${name}_objects $<TARGET_OBJECTS:vy_${name}_objects>)
  else()
    add_library(vy_${name} STATIC ${A_SOURCES})
    target_include_directories(vy_${name} PUBLIC ${includes})
    target_link_libraries(vy_${name} PUBLIC ${A_DEPS})
    vy_warnings(vy_${name})
  endif()
  add_library(vy::${name} ALIAS vy_${name})
endfunction()

# vy_program(name [LAYER layer] SOURCES main.cpp DEPS vy::environ): a
# program of the top layer (tool) unless LAYER names another; the stub
# generator is vy_program(vy_stubgen LAYER stubgen ...) and links nothing
# of the project.
function(vy_program name)
  cmake_parse_arguments(A "" "LAYER" "SOURCES;DEPS" ${ARGN})
  if(NOT A_LAYER)
    set(A_LAYER tool)
  endif()
  vy_check_layer(${name} ${A_LAYER} ${A_DEPS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  vy_warnings(${name})
endfunction()

# vy_test(base SOURCES string_test.cpp DEPS vy::base): the executable base_tests,
# one ctest entry per TEST.
function(vy_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${A_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_compile_definitions(${name}_tests PRIVATE
    VY_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  vy_warnings(${name}_tests)
  # Tests assign objects to themselves on purpose, to show they stay whole.
  target_compile_options(${name}_tests PRIVATE
    $<$<CXX_COMPILER_ID:Clang>:-Wno-self-assign-overloaded>)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 30)
endfunction()

# vy_generate(sources SERVICE broker.cls ... [INCLUDE dir...]): the stubs
# of the ORB's service classes, one generator run per description (a path
# below this folder), written into the same path of the build tree:
# broker.cls gives broker.h and broker.cpp. The generator finds a
# description's bases in the folders of the call's descriptions and in the
# INCLUDE folders (-I), and each description is generated again when any
# description of the call or the generator changes (it rewrites only files
# whose text changed, so that is cheap). Appends the generated .cpp files
# to the list <sources>. stubgen/ is added before every layer, so the
# generator is known here once it exists. INCLUDE takes every word after
# it, so it comes last.
#
# vy_generate(sources [MODEL] base/repositobj.cls ... [INCLUDE dir...]): the
# repository model's pattern, one generator run over all the descriptions
# (their handles name each other, so they are written together). For
# <sub>/<stem>.cls it writes <sub>/<stem>.h and .cpp below this folder of
# the build tree, and <sub>/<argfile>.h and .cpp when the description has
# an argfile line; once per call handles.h (the call's handle classes) and
# model.h (every header of the call). The code includes them by their path
# below the build tree ("model/levels/config.h", "model/handles.h"). An
# INCLUDE folder of the source tree lends its descriptions as bases, their
# headers included by that folder's path ("model/base"); one outside it
# (orb/, where RemoteFile is written by hand) by its last name.
function(vy_generate var)
  cmake_parse_arguments(A "SERVICE;MODEL" "" "INCLUDE" ${ARGN})
  if(NOT TARGET vy_stubgen)
    message(FATAL_ERROR "vy_generate(${ARGN}): the stub generator is not built (stubgen/)")
  endif()
  if(NOT A_SERVICE)
    vy_generate_model(${var} ${ARGN})
    set(${var} ${${var}} PARENT_SCOPE)
    return()
  endif()
  set(generated ${${var}})
  set(all "")
  set(search "")
  foreach(description IN LISTS A_UNPARSED_ARGUMENTS)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${description})
    list(APPEND all ${path})
    get_filename_component(folder ${path} DIRECTORY)
    list(APPEND search -I ${folder})
  endforeach()
  foreach(folder IN LISTS A_INCLUDE)
    list(APPEND search -I ${folder})
  endforeach()
  list(REMOVE_DUPLICATES all)
  foreach(description IN LISTS A_UNPARSED_ARGUMENTS)
    get_filename_component(stem ${description} NAME_WE)
    get_filename_component(sub ${description} DIRECTORY)
    set(out ${CMAKE_CURRENT_BINARY_DIR})
    if(sub)
      set(out ${out}/${sub})
    endif()
    file(RELATIVE_PATH prefix ${PROJECT_BINARY_DIR} ${out})
    set(files ${out}/${stem}.h ${out}/${stem}.cpp)
    set(sources ${out}/${stem}.cpp)
    add_custom_command(OUTPUT ${files}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND vy_stubgen -o ${out} --prefix ${prefix} ${search}
              ${CMAKE_CURRENT_SOURCE_DIR}/${description}
      DEPENDS vy_stubgen ${all}
      COMMENT "Generating the stubs of ${description}"
      VERBATIM)
    list(APPEND generated ${sources})
  endforeach()
  set(${var} ${generated} PARENT_SCOPE)
endfunction()

# The model form of vy_generate: the outputs are known at configure time
# from each description's argfile line.
function(vy_generate_model var)
  cmake_parse_arguments(A "MODEL" "" "INCLUDE" ${ARGN})
  set(generated ${${var}})
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  file(RELATIVE_PATH prefix ${PROJECT_BINARY_DIR} ${out})
  set(all "")
  set(primaries "")
  set(files ${out}/handles.h ${out}/model.h)
  foreach(description IN LISTS A_UNPARSED_ARGUMENTS)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${description})
    list(APPEND all ${path})
    list(APPEND primaries ${path})
    get_filename_component(stem ${description} NAME_WE)
    get_filename_component(sub ${description} DIRECTORY)
    set(dir ${out})
    if(sub)
      set(dir ${out}/${sub})
    endif()
    list(APPEND files ${dir}/${stem}.h ${dir}/${stem}.cpp)
    list(APPEND generated ${dir}/${stem}.cpp)
    # The argfile line decides which files come out: a change to it must
    # make CMake read the description again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} argfile REGEX "^[ \t]*argfile[ \t]")
    if(argfile)
      list(GET argfile 0 argfile)
      string(REGEX REPLACE "^[ \t]*argfile[ \t]+([A-Za-z0-9_]+).*$" "\\1" argfile "${argfile}")
      list(APPEND files ${dir}/${argfile}.h ${dir}/${argfile}.cpp)
      list(APPEND generated ${dir}/${argfile}.cpp)
    endif()
  endforeach()
  set(search "")
  foreach(folder IN LISTS A_INCLUDE)
    get_filename_component(folder ${folder} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
    if(rel MATCHES "^\\.\\.")
      get_filename_component(rel ${folder} NAME)
    endif()
    list(APPEND search -I ${folder}=${rel})
    file(GLOB lent ${folder}/*.cls)
    list(APPEND all ${lent})
  endforeach()
  add_custom_command(OUTPUT ${files}
    COMMAND vy_stubgen -o ${out} --prefix ${prefix} --root ${CMAKE_CURRENT_SOURCE_DIR} ${search} ${primaries}
    DEPENDS vy_stubgen ${all}
    COMMENT "Generating the stubs of the model in ${prefix}"
    VERBATIM)
  # The headers too: the call's hand-written sources include them, so
  # they are made before anything of the target compiles.
  list(APPEND generated ${out}/handles.h ${out}/model.h)
  set(${var} ${generated} PARENT_SCOPE)
endfunction()
