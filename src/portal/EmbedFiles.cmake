# quill_embed_files(<target> <symbol> <NAME>=<file> ...): compiles the files that exist into <target> as
# `extern const TEmbeddedFile <symbol>[]` (portal/EmbeddedFiles.h), one entry per file under NAME, in the
# order given, ended by an entry with a null name. A file that does not exist is left out; adding or
# removing one re-runs the configuration, and editing one regenerates the table.
set(QUILL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFilesScript.cmake)

function(quill_embed_files target symbol)
  set(names "")
  set(files "")
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${entry}" ${start} -1 file)
    get_filename_component(folder "${file}" DIRECTORY)
    file(GLOB present CONFIGURE_DEPENDS "${folder}/*")  # notices files appearing later
    if(EXISTS "${file}")
      list(APPEND names "${name}")
      list(APPEND files "${file}")
    endif()
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  string(REPLACE ";" "|" names_arg "${names}")
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} "-DNAMES=${names_arg}" "-DFILES=${files_arg}"
            -DOUTPUT=${output} -P ${QUILL_EMBED_SCRIPT}
    DEPENDS ${files} ${QUILL_EMBED_SCRIPT}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
