# Installs the desktop entries (run by `cmake --install` and by CPack, after the install(CODE)
# of packaging/CMakeLists.txt has set KIT_DESKTOP_TEMPLATES and the directories). Each entry
# names the installed executables by their full paths under the prefix being installed to:
# @BIN_DIR@/name and @LIBEXEC_DIR@/name in a template become such a path, quoted as the desktop
# entry's Exec key needs when it holds a blank or a character the key reserves.

cmake_policy(PUSH)
cmake_policy(VERSION 3.25)  # the install script runs with old policies; this one needs new

# A path as one argument of an Exec key, in the entry file's own escaping.
function(desktop_exec_argument out path)
    string(REPLACE "%" "%%" path "${path}")
    if(NOT path MATCHES "^[A-Za-z0-9/._+%-]+$")
        # In double quotes a backslash escapes \ " ` $; the file's string escaping then doubles
        # every backslash.
        string(REPLACE "\\" "\\\\\\\\" path "${path}")
        string(REPLACE "\"" "\\\\\"" path "${path}")
        string(REPLACE "`" "\\\\`" path "${path}")
        string(REPLACE "$" "\\\\$" path "${path}")
        set(path "\"${path}\"")
    endif()
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(dirs BIN_DIR ${CMAKE_INSTALL_PREFIX}/${KIT_INSTALL_BINDIR}
         LIBEXEC_DIR ${CMAKE_INSTALL_PREFIX}/${KIT_INSTALL_LIBEXEC_DIR})
# One work folder for each destination, so that installs to two prefixes can run at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work ${KIT_DESKTOP_WORK_DIR}/${destination})
foreach(template ${KIT_DESKTOP_TEMPLATES})
    get_filename_component(name ${template} NAME_WLE)
    file(READ ${template} entry)
    string(REPLACE "@KIT_PACKAGE@" "${KIT_PACKAGE}" entry "${entry}")
    set(rest ${dirs})
    while(rest)
        list(POP_FRONT rest place dir)
        string(REGEX MATCHALL "@${place}@/[A-Za-z0-9._-]+" uses "${entry}")
        foreach(use ${uses})
            string(REPLACE "@${place}@" "${dir}" path "${use}")
            desktop_exec_argument(argument "${path}")
            string(REPLACE "${use}" "${argument}" entry "${entry}")
        endforeach()
    endwhile()
    file(WRITE ${work}/${KIT_PACKAGE}-${name} "${entry}")
    file(INSTALL ${work}/${KIT_PACKAGE}-${name}
         DESTINATION ${CMAKE_INSTALL_PREFIX}/${KIT_INSTALL_APPLICATIONS_DIR}
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
cmake_policy(POP)
