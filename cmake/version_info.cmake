# yal_version_resource(target rc_file [file...]): the program's .rc, which includes
# cmake/version_info.rc2, built into the target with the project version; the files after it
# are those it embeds (icons, a manifest), so that a change to one of them rebuilds it.
# windres reports no included files, so the fragment is named here too.
#
# Invariant: project(yal VERSION ...) in CMakeLists.txt is the one source of every program's
# version resource. A part it leaves out is 0.
function(yal_version_resource target rc_file)
  set(definitions "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(value "${PROJECT_VERSION_${part}}")
    if(value STREQUAL "")
      set(value 0)
    endif()
    list(APPEND definitions YAL_VERSION_${part}=${value})
  endforeach()
  target_sources(${target} PRIVATE ${rc_file})
  set_source_files_properties(${rc_file} TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_DEFINITIONS "${definitions}"
    OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/version_info.rc2;${ARGN}")
endfunction()
