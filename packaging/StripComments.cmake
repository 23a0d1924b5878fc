# Run by CPack on the staging folder before it packs the .deb: CPack's own strip keeps the
# compiler's .comment and .note sections, which dh_strip removes in a Debian build (lintian's
# binary-has-unneeded-section). Settings come from CPackConfig.cmake.
file(GLOB_RECURSE programs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
    execute_process(
        COMMAND ${CPACK_MARLQUIST_STRIP} --remove-section=.comment --remove-section=.note
                ${program}
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Could not strip ${program}")
    endif()
endforeach()
