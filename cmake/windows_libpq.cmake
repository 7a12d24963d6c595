# morbelt_libpq_beside_programs(): after each executable of the project is
# linked, libpq.dll is copied into its folder, where Windows (and wine) looks
# for the DLLs a program needs.
function(morbelt_libpq_beside_programs)
    set(pending ${PROJECT_SOURCE_DIR})
    while(pending)
        list(POP_FRONT pending directory)
        get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        list(APPEND pending ${subdirectories})
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                add_custom_command(TARGET ${target} POST_BUILD
                    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MORBELT_WINDOWS_LIBPQ_DLL}
                        $<TARGET_FILE_DIR:${target}>
                    VERBATIM)
            endif()
        endforeach()
    endwhile()
endfunction()
