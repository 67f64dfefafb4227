# Installs the desktop entries (run by `cmake --install` and by CPack, after the install(CODE)
# of packaging/CMakeLists.txt has set KIT_DESKTOP_TEMPLATES and the directories). Each entry
# names the installed executables by their full paths under the prefix being installed to.
set(BIN_DIR ${CMAKE_INSTALL_PREFIX}/${KIT_INSTALL_BINDIR})
set(LIBEXEC_DIR ${CMAKE_INSTALL_PREFIX}/${KIT_INSTALL_LIBEXEC_DIR})
# One work folder for each destination, so that installs to two prefixes can run at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work ${KIT_DESKTOP_WORK_DIR}/${destination})
foreach(template ${KIT_DESKTOP_TEMPLATES})
    get_filename_component(name ${template} NAME_WLE)
    file(READ ${template} entry)
    string(CONFIGURE "${entry}" entry @ONLY)
    file(WRITE ${work}/${KIT_PACKAGE}-${name} "${entry}")
    file(INSTALL ${work}/${KIT_PACKAGE}-${name}
         DESTINATION ${CMAKE_INSTALL_PREFIX}/${KIT_INSTALL_APPLICATIONS_DIR}
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
