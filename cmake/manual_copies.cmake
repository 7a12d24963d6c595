# Renders every manual page docs/<page>.<section> as plain text beside it,
# docs/<page>.<section>.txt, for readers in a repository browser, which shows
# roff as source. The pages stay the reference; these copies are made from
# them by the rule the Windows package's text pages use (manual_page.cmake),
# with LF line ends.
#   cmake -DDOCS=<folder> -DOUTPUT_DIR=<folder> -DGROFF=<groff> -DVERSION=<version>
#         -P manual_copies.cmake
# The target manual-copies runs it into docs/; the test ManualCopies runs it
# into a folder of its own and compares.
if(NOT GROFF)
    message(FATAL_ERROR "groff not found (Debian: groff-base): the manual pages cannot be rendered")
endif()
file(GLOB pages LIST_DIRECTORIES false "${DOCS}/*.[1-9]")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(page IN LISTS pages)
    cmake_path(GET page FILENAME file_name)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE=${page}
            -DOUTPUT=${OUTPUT_DIR}/${file_name}.txt -DVERSION=${VERSION}
            -DGROFF=${GROFF} -DSTRICT=ON -DLINE_ENDS=LF
            -P ${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${page}: not rendered")
    endif()
endforeach()
