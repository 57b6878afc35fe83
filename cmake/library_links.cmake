# qv_check_library_links(): fails the configuration when the libraries of
# the tree link each other in a cycle. Call it once, after every target
# exists.
#
# Read are the links each library names (its own and its interface links,
# the private ones of a static library included). A link that names a
# library through a generator expression on QV_DOOR_EDITION is the edition
# seam (door/comm/edition.h): the door's state library closes every door
# link with the edition layer a program picks, so that one link points up
# on purpose and is left out. Any other generator expression in a
# library's links cannot be read here and fails the check, so that no link
# escapes it. Links to outside libraries (imported targets, system
# libraries) are not part of the graph.

# Every library target defined in `dir` and the folders below it.
function(qv_libraries_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(libraries)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT|INTERFACE)_LIBRARY$")
      list(APPEND libraries ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qv_libraries_below("${sub}" below)
    list(APPEND libraries ${below})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# The libraries of the tree that `library` links.
function(qv_library_links library libraries out)
  set(named)
  get_target_property(type ${library} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${library} LINK_LIBRARIES)
    if(own)
      list(APPEND named ${own})
    endif()
  endif()
  get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND named ${interface})
  endif()
  set(links)
  foreach(entry ${named})
    # Links named from another folder carry directory markers.
    if(entry MATCHES "^::@")
      continue()
    endif()
    if(entry MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
      set(entry "${CMAKE_MATCH_1}")
    elseif(entry MATCHES "QV_DOOR_EDITION")
      continue()
    elseif(entry MATCHES "\\$<")
      message(FATAL_ERROR "Library ${library} links through \"${entry}\", which the cycle check cannot read")
    endif()
    if(entry IN_LIST libraries)
      list(APPEND links ${entry})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# Depth-first walk; the path from the walk's start is kept in `path`.
function(qv_walk_library_links library libraries path)
  get_property(state GLOBAL PROPERTY qv_link_state_${library})
  if(state STREQUAL "done")
    return()
  endif()
  if(state STREQUAL "open")
    list(FIND path ${library} start)
    list(SUBLIST path ${start} -1 cycle)
    list(APPEND cycle ${library})
    list(JOIN cycle " -> " shown)
    message(FATAL_ERROR "The libraries link in a cycle: ${shown}")
  endif()
  set_property(GLOBAL PROPERTY qv_link_state_${library} open)
  list(APPEND path ${library})
  qv_library_links(${library} "${libraries}" links)
  foreach(next ${links})
    qv_walk_library_links(${next} "${libraries}" "${path}")
  endforeach()
  set_property(GLOBAL PROPERTY qv_link_state_${library} done)
endfunction()

function(qv_check_library_links)
  qv_libraries_below("${CMAKE_SOURCE_DIR}" libraries)
  list(SORT libraries)
  foreach(library ${libraries})
    qv_walk_library_links(${library} "${libraries}" "")
  endforeach()
  list(LENGTH libraries count)
  message(STATUS "Library links: ${count} libraries, no cycle")
endfunction()
