# morbelt_install_manual(<page>): builds and installs a manual page written in
# man(7) format, with the project version put into its .TH footer.
#   Linux and other Unix systems: man/man<section>/<page>.gz (plain <page> when
#     there is no gzip).
#   Windows, which has no man: rendered by groff to plain text with CR LF line
#     ends, manuals/<name>.txt.
# A program's install rules call it for the program's page.
set(MORBELT_MANUAL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)
find_program(MORBELT_GROFF groff)
if(WIN32)
    if(NOT MORBELT_GROFF)
        message(WARNING "groff not found (Debian: groff-base): the manual pages are not "
            "rendered and the installation lacks them")
    endif()
else()
    find_program(MORBELT_GZIP gzip)
endif()

function(morbelt_install_manual page)
    cmake_path(GET page FILENAME file_name)
    cmake_path(GET page STEM LAST_ONLY name)
    cmake_path(GET page EXTENSION LAST_ONLY extension)
    string(SUBSTRING "${extension}" 1 -1 section)
    set(arguments -DSOURCE=${page} -DVERSION=${PROJECT_VERSION})
    if(WIN32)
        if(NOT MORBELT_GROFF)
            return()
        endif()
        set(output ${PROJECT_BINARY_DIR}/manuals/${name}.txt)
        list(APPEND arguments -DGROFF=${MORBELT_GROFF} -DSTRICT=${MORBELT_WARNINGS_AS_ERRORS})
        set(destination ${MORBELT_INSTALL_MANUALDIR})
    else()
        set(output ${PROJECT_BINARY_DIR}/man/man${section}/${file_name})
        if(MORBELT_GZIP)
            list(APPEND arguments -DGZIP=${MORBELT_GZIP})
            string(APPEND output .gz)
        endif()
        set(destination ${MORBELT_INSTALL_MANUALDIR}/man${section})
    endif()
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} ${arguments} -DOUTPUT=${output} -P ${MORBELT_MANUAL_SCRIPT}
        DEPENDS ${page} ${MORBELT_MANUAL_SCRIPT}
        COMMENT "Manual page ${file_name}"
        VERBATIM)
    add_custom_target(morbelt_manual_${name} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${destination})
endfunction()

# The text copies of the manual pages in docs/ (manual_copies.cmake), made
# again after a page changed: cmake --build build/default --target manual-copies
add_custom_target(manual-copies
    COMMAND ${CMAKE_COMMAND} -DDOCS=${PROJECT_SOURCE_DIR}/docs
        -DOUTPUT_DIR=${PROJECT_SOURCE_DIR}/docs -DGROFF=${MORBELT_GROFF}
        -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/manual_copies.cmake
    COMMENT "Text copies of the manual pages in docs/"
    VERBATIM)
