# qinglan_engine_archive(OUTVAR)
# Packs the engine archive Aria2.zip that the program carries: the host's
# aria2c with the engine library it loads (libaria2.so.0, found where the
# dynamic linker finds it for aria2c), our aria2.conf (GBK, with the values for
# this machine's word size), an empty session file and the two DHT files. Sets
# OUTVAR to its path. The program starts the engine so that it loads the
# library from beside itself; the libraries that one needs in turn stay the
# system's (see the README).
function(qinglan_engine_archive OUTVAR)
  set(stage "${CMAKE_BINARY_DIR}/engine/stage")
  set(archive "${CMAKE_BINARY_DIR}/engine/Aria2.zip")
  file(MAKE_DIRECTORY "${stage}")

  find_program(LDD_PROGRAM ldd REQUIRED)
  find_program(ZIP_PROGRAM zip REQUIRED)
  execute_process(COMMAND "${LDD_PROGRAM}" "${ARIA2C_PROGRAM}" OUTPUT_VARIABLE linked RESULT_VARIABLE failed)
  if(failed OR NOT linked MATCHES "libaria2\\.so\\.0 => ([^ \t\n]+)")
    message(FATAL_ERROR "Cannot find the engine library libaria2.so.0 that ${ARIA2C_PROGRAM} loads")
  endif()
  set(ARIA2_LIBRARY "${CMAKE_MATCH_1}")

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MAX_CONCURRENT_DOWNLOADS 32)
    # aria2 1.36 refuses to start with more than 16 connections per server.
    set(MAX_CONNECTION_PER_SERVER 16)
  else()
    set(MAX_CONCURRENT_DOWNLOADS 16)
    set(MAX_CONNECTION_PER_SERVER 10)
  endif()
  configure_file("${CMAKE_SOURCE_DIR}/resources/engine/aria2.conf.in"
                 "${CMAKE_BINARY_DIR}/engine/aria2.conf.utf8" @ONLY NEWLINE_STYLE UNIX)
  execute_process(COMMAND "${ICONV_PROGRAM}" -f UTF-8 -t GB18030 "${CMAKE_BINARY_DIR}/engine/aria2.conf.utf8"
                  OUTPUT_FILE "${stage}/aria2.conf" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot convert aria2.conf to GBK")
  endif()
  foreach(empty aria2.session dht.dat dht6.dat)
    if(NOT EXISTS "${stage}/${empty}")
      file(WRITE "${stage}/${empty}" "")
    endif()
  endforeach()

  add_custom_command(
    OUTPUT "${archive}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ARIA2C_PROGRAM}" "${stage}/aria2c"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ARIA2_LIBRARY}" "${stage}/libaria2.so.0"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${archive}"
    # The library is stored, not deflated: it is unpacked at every start, and
    # copying it is many times quicker than inflating it.
    COMMAND "${ZIP_PROGRAM}" -q -X -9 "${archive}" aria2.session aria2c
    COMMAND "${ZIP_PROGRAM}" -q -X -0 "${archive}" libaria2.so.0
    COMMAND "${ZIP_PROGRAM}" -q -X -9 "${archive}" dht.dat dht6.dat aria2.conf
    WORKING_DIRECTORY "${stage}"
    DEPENDS "${ARIA2C_PROGRAM}" "${ARIA2_LIBRARY}" "${stage}/aria2.conf"
    COMMENT "Packing the engine archive Aria2.zip")
  add_custom_target(qinglan_engine_archive_file DEPENDS "${archive}")
  set(${OUTVAR} "${archive}" PARENT_SCOPE)
endfunction()
