# Run by `cmake --install` (see CMakeLists.txt): writes the desktop file and the agent's systemd user unit with
# the paths of the installed binaries, under the prefix of this install.
function(quillory_installed_path result path)
    if(IS_ABSOLUTE "${path}")
        set(${result} "${path}" PARENT_SCOPE)
    else()
        set(${result} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
    endif()
endfunction()

quillory_installed_path(bindir "${QUILLORY_BINDIR}")
quillory_installed_path(datadir "${QUILLORY_DATADIR}")
# A desktop file's Exec and a unit's ExecStart both take a double-quoted path with spaces; anything else they
# would read as an escape, a field code or a variable.
function(quillory_exec_value result path)
    if(NOT path MATCHES "^[A-Za-z0-9_./+@ -]+$")
        message(FATAL_ERROR "The binary would be installed at ${path}, a path a desktop file and a "
                            "systemd unit cannot name as it is; choose a prefix of letters, digits and ._/+@- only.")
    endif()
    if(path MATCHES " ")
        set(${result} "\"${path}\"" PARENT_SCOPE)
    else()
        set(${result} "${path}" PARENT_SCOPE)
    endif()
endfunction()
# The desktop file starts the status-bar program; the unit runs the engine, `quillory agent`.
set(QUILLORY_TRY_EXEC "${bindir}/${QUILLORY_PROGRAM_FILE_NAME}")
quillory_exec_value(QUILLORY_EXEC "${QUILLORY_TRY_EXEC}")
quillory_exec_value(QUILLORY_BINARY "${bindir}/quillory")

configure_file("${QUILLORY_DATA_SOURCE}/${QUILLORY_APPLICATION_ID}.desktop.in"
               "${QUILLORY_DATA_BINARY}/installed/${QUILLORY_APPLICATION_ID}.desktop" @ONLY)
configure_file("${QUILLORY_DATA_SOURCE}/quillory-agent.service.in"
               "${QUILLORY_DATA_BINARY}/installed/quillory-agent.service" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${QUILLORY_DATA_BINARY}/installed/${QUILLORY_APPLICATION_ID}.desktop")
# Under share/ rather than lib/: systemd looks for user units in $XDG_DATA_DIRS/systemd/user and
# ~/.local/share/systemd/user, so the one place serves /usr, /usr/local and ~/.local alike.
file(INSTALL DESTINATION "${datadir}/systemd/user" TYPE FILE
     FILES "${QUILLORY_DATA_BINARY}/installed/quillory-agent.service")
