# qinglan_embed_file(TARGET FILE SYMBOL)
# Makes a static library that carries FILE's bytes between the symbols
# SYMBOL_begin and SYMBOL_end, without turning them into a huge source text.
# The code that reads them declares them itself, as
#   extern "C" const unsigned char SYMBOL_begin[], SYMBOL_end[];
# (the engine archive: src/app/common/working_folder.cpp).
function(qinglan_embed_file TARGET FILE SYMBOL)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}.S")
  file(WRITE "${asm}"
    "    .section .rodata\n"
    "    .balign 16\n"
    "    .global ${SYMBOL}_begin\n"
    "${SYMBOL}_begin:\n"
    "    .incbin \"${FILE}\"\n"
    "    .global ${SYMBOL}_end\n"
    "${SYMBOL}_end:\n"
    "    .byte 0\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${FILE}")
  add_library(${TARGET} STATIC "${asm}")
  set_target_properties(${TARGET} PROPERTIES AUTOMOC OFF)
endfunction()
