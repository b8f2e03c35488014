# The script engine, Duktape, built from Debian's packaged single-file source
# (package duktape-dev) as a static library of our own, configured for the
# program's JSON documents, whose texts come from outside:
#
#  - Every evaluation can be bounded in time: the interrupt counter and the
#    execution-time check are on, and the check asks the heap's owner
#    (qinglan_duk_exec_timeout, defined by the script control) whether its
#    deadline has passed. The regular-expression matcher, which runs without
#    the interrupt, asks the same every 65536 steps.
#  - Object members are listed in the order they were made, as the engines of
#    the documents' first users did: `{"b":1,"2":2}` lists b, then 2. Duktape
#    otherwise lists integer-like names first.
#
# The packaged built-in tables were generated with the `Duktape` object, so it
# stays in the build; the script control removes its global binding from
# every new engine, which leaves finalizers, error hooks and the engine's
# internal values out of the scripts' reach.
#
# Every change is a text replacement checked to have happened, so a source of
# another Duktape version stops the configuration instead of building an
# engine without the checks.

set(QINGLAN_DUKTAPE_SOURCE_DIR "/usr/share/duktape" CACHE PATH "Folder of the packaged duktape.c, duktape.h and duk_config.h")

function(qinglan_duktape_replace variable file before after)
  string(FIND "${${variable}}" "${before}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${file}: the expected text was not found; is this Duktape 2.7?\n${before}")
  endif()
  string(REPLACE "${before}" "${after}" replaced "${${variable}}")
  set(${variable} "${replaced}" PARENT_SCOPE)
endfunction()

function(qinglan_duktape_library target)
  set(source_dir "${QINGLAN_DUKTAPE_SOURCE_DIR}")
  set(out "${CMAKE_BINARY_DIR}/duktape")
  foreach(file duktape.c duktape.h duk_config.h)
    if(NOT EXISTS "${source_dir}/${file}")
      message(FATAL_ERROR "${source_dir}/${file} is missing: install duktape-dev (scripts/setup.sh)")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source_dir}/${file}")
  endforeach()

  file(READ "${source_dir}/duk_config.h" config)
  qinglan_duktape_replace(config duk_config.h
    "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER")
  qinglan_duktape_replace(config duk_config.h
    "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
    "#if defined(__cplusplus)\nextern \"C\"\n#endif\nint qinglan_duk_exec_timeout(void *heap_udata);\n#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) qinglan_duk_exec_timeout((udata))")

  file(READ "${source_dir}/duktape.c" engine)
  # Integer-like names stay where they were made in the object (an object's
  # array part, which holds an array's elements, still comes first).
  qinglan_duktape_replace(engine duktape.c
    "is exhaustive when it is present.\n\t\t\t\t */\n#if !defined(DUK_USE_PREFER_SIZE)\n\t\t\t\tneed_sort = 1;\n#endif"
    "is exhaustive when it is present.\n\t\t\t\t * Kept in insertion order (qinglan).\n\t\t\t\t */")
  qinglan_duktape_replace(engine duktape.c
    "\t\tre_ctx->steps_count++;\n"
    "\t\tre_ctx->steps_count++;\n#if defined(DUK_USE_EXEC_TIMEOUT_CHECK)\n\t\tif ((re_ctx->steps_count & 0xffffUL) == 0 && DUK_USE_EXEC_TIMEOUT_CHECK(re_ctx->thr->heap->heap_udata)) {\n\t\t\tDUK_ERROR_RANGE(re_ctx->thr, \"execution timeout\");\n\t\t\tDUK_WO_NORETURN(return NULL;);\n\t\t}\n#endif\n")

  file(READ "${source_dir}/duktape.h" header)
  # Written through a copy that changes the output only when its text
  # changes, so that a new configuration does not rebuild the engine.
  foreach(pair "duk_config.h;config" "duktape.c;engine" "duktape.h;header")
    list(GET pair 0 name)
    list(GET pair 1 text)
    file(WRITE "${out}/staging/${name}" "${${text}}")
    configure_file("${out}/staging/${name}" "${out}/${name}" COPYONLY)
  endforeach()

  add_library(${target} STATIC "${out}/duktape.c")
  set_target_properties(${target} PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
  # Its own folder first, so that <duktape.h> is this one and not the system's.
  target_include_directories(${target} BEFORE PUBLIC "${out}")
  target_link_libraries(${target} PUBLIC m)
  if(QINGLAN_SANITIZE)
    # Two of Duktape's own habits, which the undefined-behaviour checks
    # report although the engine relies on what x86-64 compilers make of
    # them: adding zero to the null property table of an empty object, and
    # converting any double to a 32-bit array index and then testing whether
    # it converted back unchanged. Those two checks are left out for this
    # library alone; every other check stays on.
    target_compile_options(${target} PRIVATE -fno-sanitize=pointer-overflow,float-cast-overflow)
  endif()
endfunction()
