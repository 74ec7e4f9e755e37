# Builds a program's resource script into it with w16rc, the project's resource compiler.
#
#   w16_add_resources(TARGET target SCRIPT path/to/program.rc [SYMBOL name]
#                     [HEADER file.h] [SEARCH dir...] [DEPENDS target-or-file...])
#
# Compiles the script at build time into a C++ source that defines
#   extern const w16::ResourceEntry <SYMBOL>[];  extern const std::size_t <SYMBOL>Count;
# and adds it to the target, which is linked to w16_kernel for ResourceEntry.
# SYMBOL defaults to the target's name with every character that a C++ name
# cannot hold turned into '_', followed by "_resources" (keldowan-cli gives
# keldowan_cli_resources); it may be qualified ("almanac::Resources").
# HEADER names a header (a file name, no directory) that w16rc writes to
# declare the two, in a build directory of the target's own that is added to
# its include path: privately for an executable, publicly for a library, so
# that a program and tests linking a resource library include it as well.
# w16rc writes a dependency file, so the source is rebuilt when the script or
# any file it names changes. SEARCH names directories where files that are not
# beside the script are looked for: resources the build makes, and the headers
# of control numbers that the script's SYMBOLS lines name as the program's code
# includes them. DEPENDS names what makes the built resources.
function(w16_add_resources)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;SCRIPT;SYMBOL;HEADER" "SEARCH;DEPENDS")
  if(NOT ARG_TARGET OR NOT ARG_SCRIPT)
    message(FATAL_ERROR "w16_add_resources needs TARGET and SCRIPT")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "w16_add_resources: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SYMBOL)
    string(MAKE_C_IDENTIFIER "${ARG_TARGET}_resources" ARG_SYMBOL)
  endif()
  get_filename_component(script "${ARG_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(script_name "${script}" NAME_WE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_${script_name}_resources.cpp")
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_${script_name}_resources.d")
  set(search_options "")
  foreach(dir IN LISTS ARG_SEARCH)
    list(APPEND search_options --search "${dir}")
  endforeach()
  set(header_options "")
  set(outputs "${output}")
  if(ARG_HEADER)
    if(ARG_HEADER MATCHES "[/\\\\]")
      message(FATAL_ERROR "w16_add_resources: HEADER is a file name without a directory, not ${ARG_HEADER}")
    endif()
    # One directory a target, so two targets' headers of the same name never meet.
    set(header_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_resources_include")
    file(MAKE_DIRECTORY "${header_dir}")
    set(header_options --header "${header_dir}/${ARG_HEADER}")
    list(APPEND outputs "${header_dir}/${ARG_HEADER}")
    get_target_property(target_type ${ARG_TARGET} TYPE)
    if(target_type STREQUAL "EXECUTABLE")
      target_include_directories(${ARG_TARGET} PRIVATE "${header_dir}")
    else()
      target_include_directories(${ARG_TARGET} PUBLIC "${header_dir}")
    endif()
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND w16rc --symbol "${ARG_SYMBOL}" --output "${output}" ${header_options} --depfile "${depfile}"
            ${search_options} "${script}"
    DEPENDS w16rc "${script}" ${ARG_DEPENDS}
    DEPFILE "${depfile}"
    COMMENT "Compiling resources ${ARG_SCRIPT}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${outputs})
  target_link_libraries(${ARG_TARGET} PRIVATE w16_kernel)
endfunction()
