# Fails the build when the archiver image needs what the in-memory loader
# does not provide: thread-local storage (a PT_TLS segment, TLS relocations
# or a call to __tls_get_addr).
execute_process(COMMAND "${READELF}" -lW "${IMAGE}" OUTPUT_VARIABLE segments RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${IMAGE}")
endif()
execute_process(COMMAND "${READELF}" -rW --dyn-syms "${IMAGE}" OUTPUT_VARIABLE dynamic)
if(segments MATCHES "[ \t]TLS[ \t]")
  message(FATAL_ERROR "${IMAGE} has thread-local storage (PT_TLS)")
endif()
if(dynamic MATCHES "__tls_get_addr|R_X86_64_TPOFF|R_X86_64_DTP")
  message(FATAL_ERROR "${IMAGE} uses thread-local storage")
endif()
