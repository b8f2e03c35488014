# qinglan_configuration(TARGET CONFIG_FILE ENDPOINTS_FILE)
# Makes a small object library that carries one configuration:
#  - CONFIG_FILE: the embedded configuration text, written in UTF-8 one line per
#    key; it is carried as GBK with its lines joined by CR LF and no line end
#    after the last, as the program reads it.
#  - ENDPOINTS_FILE: "name=address" lines (blank lines and "#" comments skipped),
#    the addresses of the public services the program talks to. "@CMAKE_BINARY_DIR@"
#    in an address stands for the build folder (the demo's files lie there).
function(qinglan_configuration TARGET CONFIG_FILE ENDPOINTS_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CONFIG_FILE}" "${ENDPOINTS_FILE}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated/${TARGET}")
  file(MAKE_DIRECTORY "${dir}")

  file(STRINGS "${CONFIG_FILE}" lines ENCODING UTF-8)
  list(FILTER lines EXCLUDE REGEX "^[ \t]*$")
  string(JOIN "\r\n" joined ${lines})
  file(WRITE "${dir}/configuration.utf8" "${joined}")
  execute_process(COMMAND "${ICONV_PROGRAM}" -f UTF-8 -t GB18030 "${dir}/configuration.utf8"
                  OUTPUT_FILE "${dir}/configuration.gbk" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot convert ${CONFIG_FILE} to GBK")
  endif()
  file(READ "${dir}/configuration.gbk" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

  file(STRINGS "${ENDPOINTS_FILE}" entries ENCODING UTF-8)
  set(table "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^[ \t]*#" OR entry MATCHES "^[ \t]*$")
      continue()
    endif()
    if(NOT entry MATCHES "^([A-Za-z0-9_]+)=(.*)$")
      message(FATAL_ERROR "Bad endpoint line in ${ENDPOINTS_FILE}: ${entry}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(CONFIGURE "${CMAKE_MATCH_2}" address @ONLY)
    string(APPEND table "    {\"${name}\", \"${address}\"},\n")
  endforeach()

  file(CONFIGURE OUTPUT "${dir}/carried_configuration.cpp" @ONLY CONTENT [=[
// Generated from @CONFIG_FILE@ and @ENDPOINTS_FILE@.
#include "app/common/carried_configuration.h"

namespace qinglan {
namespace {
const unsigned char kConfigurationText[] = {@bytes@ 0};
struct Entry { const char* name; const char* address; };
const Entry kEndpoints[] = {
@table@    {nullptr, nullptr},
};
}  // namespace

Text EmbeddedConfigurationText() {
    return Text(reinterpret_cast<const char*>(kConfigurationText), sizeof kConfigurationText - 1);
}

std::string EndpointAddress(std::string_view name) {
    for (const Entry* e = kEndpoints; e->name; ++e)
        if (name == e->name) return e->address;
    return {};
}
}  // namespace qinglan
]=])
  # An object library: its two routines are always part of the program,
  # whichever library on the link line calls them.
  add_library(${TARGET} OBJECT "${dir}/carried_configuration.cpp")
  set_target_properties(${TARGET} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${TARGET} PRIVATE qinglan_app_common qinglan_warnings)
endfunction()
