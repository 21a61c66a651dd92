# embed_blob(target symbol file): places file byte for byte into target's
# read-only data between the global marks <symbol>_start and <symbol>_end.
# An assembler .incbin works the same for the ELF and the PE target.
function(embed_blob target symbol file)
  if(WIN32)
    set(EMBED_SECTION ".section .rdata,\"dr\"")
  else()
    set(EMBED_SECTION ".section .rodata")
  endif()
  set(EMBED_SYMBOL ${symbol})
  set(EMBED_FILE ${file})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.S)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/embed.S.in ${out} @ONLY)
  # Source properties belong to the directory that made the target.
  set_source_files_properties(${out} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${out})
endfunction()
