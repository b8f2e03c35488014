# The program's code is built as one library per layer. A layer may include the
# headers of the layers it depends on and never those above it; the build keeps
# to that rule, so an upward include does not compile.
#
# Every layer gets an include root of its own in the build tree that holds only
# a link to its folder under src/ (build/layers/qinglan_platform/platform ->
# src/platform). A target sees the roots of the layers it links and nothing
# else: src/ itself is never an include folder.

# One warning set for every target of the project: the program, its demo, the
# tests, the benchmarks and the tools. QINGLAN_WARNINGS_AS_ERRORS (on in every
# build of scripts/build.sh) turns every warning into an error.
option(QINGLAN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_library(qinglan_warnings INTERFACE)
target_compile_options(qinglan_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${QINGLAN_WARNINGS_AS_ERRORS}>>:-Werror>)

# qinglan_layer(TARGET FOLDER folder [EXCLUDE regex...] [DEPENDS target...])
# Makes the library TARGET of every .cpp and .h below src/FOLDER (less the
# paths that match an EXCLUDE pattern); its headers are included as
# "FOLDER/...". DEPENDS names the layers below it and the outside libraries
# its headers or sources use. A folder without sources yet gives an interface
# library that only carries the include root and the dependencies; the first
# .cpp added to the folder turns it into a static library (the glob is checked
# at every build).
function(qinglan_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "EXCLUDE;DEPENDS")
  set(root "${CMAKE_BINARY_DIR}/layers/${target}")
  get_filename_component(parent "${root}/${arg_FOLDER}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${arg_FOLDER}" "${root}/${arg_FOLDER}" SYMBOLIC)

  file(GLOB_RECURSE files CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/src/${arg_FOLDER}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${arg_FOLDER}/*.h")
  foreach(pattern IN LISTS arg_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${pattern}")
  endforeach()
  set(sources "${files}")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")

  if(sources)
    add_library(${target} STATIC ${files})
    set(scope PUBLIC)
    target_link_libraries(${target} PRIVATE qinglan_warnings)
  else()
    add_library(${target} INTERFACE ${files})
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${root}")
  target_link_libraries(${target} ${scope} ${arg_DEPENDS})
endfunction()
