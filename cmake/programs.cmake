# The templates of a program, a data tool and a data file.
#
#   kit_add_program([HEAP bytes] SOURCES ... [LIBS ...] [DATA FILE ...]
#                   [ENTRY function HEADER header])
#
# in programs/<name>/CMakeLists.txt, beside the program's description, program.txt
# (cmake/program_description.cmake): its name, title, what it is, its keys and arguments. The
# description is the program's one description: `<name> --help` prints it, the man page is made
# from that (packaging/make_man_page.cmake), and the web page's list and keys (host/web) and the
# key tables of the README and docs/running.md (tests/docs) are made from the file.
#
# makes three things of one program:
#   <name>_program  a library of its SOURCES and its program info, which the tests run in-process;
#   <name>          the executable: the host's main entry with the program info;
#   the program info, programs::<name>::kProgramInfo in "programs/<name>/program_info.h": the
#                   executable's name, the window title, the entry (programs::<name>::Main from
#                   programs/<name>/<name>.h unless ENTRY and HEADER say otherwise), the heap
#                   (0: all of conventional memory) and the description.
# LIBS defaults to the three kit layers. DATA names the data files (made by kit_add_data) that
# the program reads; they are built with it. The executable is installed in bin/, and the
# program's name, data files and description are kept in the global properties KIT_PROGRAMS,
# KIT_PROGRAM_DATA_<name> and KIT_PROGRAM_DESCRIPTION_<name> for its desktop entry, man page
# and the installation's tests (packaging/, tests/install/), and for the web page's module and
# list. In the web build (KIT_WEB) only the library is made: the page's one module runs every
# program (host/web).
#
#   kit_add_tool(name SOURCES ...)
#
# a generator of data files, built into build/tools.
#
#   kit_add_data(FILE TOOL tool SOURCES input ... [ARGS arg ...])
#
# runs `tool ARGS... OUTPUT` (ARGS defaults to the SOURCES) to make FILE beside the executables,
# with the target data_<file> (lower case, dots as underscores), and installs it in
# share/zephyria/ (KIT_INSTALL_DATA_DIR), where the installed executables look for it. The
# global property KIT_DATA_FILES lists the files.

include(${CMAKE_CURRENT_LIST_DIR}/program_description.cmake)

set(KIT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(kit_data_target out file)
    string(TOLOWER "data_${file}" target)
    string(REPLACE "." "_" target "${target}")
    set(${out} ${target} PARENT_SCOPE)
endfunction()

# A C++ string literal of text.
function(kit_cxx_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The C++ of a list of help items (host::HelpItem): the keys or the arguments (KEY or ARGUMENT)
# of the description read with the prefix P.
macro(kit_help_items out what)
    set(${out} "")
    foreach(i ${P_${what}S})
        kit_cxx_string(item_name "${P_${what}_${i}_NAME}")
        kit_cxx_string(item_text "${P_${what}_${i}_TEXT}")
        string(APPEND ${out} "    {${item_name}, ${item_text}},\n")
    endforeach()
endmacro()

function(kit_add_program)
    cmake_parse_arguments(P "" "HEAP;ENTRY;HEADER" "SOURCES;LIBS;DATA" ${ARGN})
    set(description ${CMAKE_CURRENT_SOURCE_DIR}/program.txt)
    kit_read_program_description(${description} P)
    if(NOT P_SOURCES)
        message(FATAL_ERROR "kit_add_program(${P_NAME}) needs SOURCES")
    endif()
    if(P_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kit_add_program(${P_NAME}): unknown arguments "
                "${P_UNPARSED_ARGUMENTS} (the description is in ${description})")
    endif()
    if(NOT P_HEAP)
        set(P_HEAP 0)
    endif()
    if(NOT P_ENTRY)
        set(P_ENTRY "programs::${P_NAME}::Main")
        set(P_HEADER "programs/${P_NAME}/${P_NAME}.h")
    endif()
    if(NOT DEFINED P_LIBS)
        set(P_LIBS kit_graphics kit_sound kit_interface)
    endif()

    kit_cxx_string(summary "${P_SUMMARY}")
    kit_cxx_string(about "${P_ABOUT}")
    kit_cxx_string(waiting_key_note "${P_WAITING_KEY_NOTE}")
    kit_help_items(argument_items ARGUMENT)
    kit_help_items(key_items KEY)
    set(arguments kArguments)
    if(NOT P_ARGUMENTS)
        set(arguments "std::span<const host::HelpItem>{}")
    else()
        set(argument_items "constexpr host::HelpItem kArguments[] = {\n${argument_items}};\n")
    endif()
    if(P_TEXT_FILE_ARGUMENT)
        set(text_file_argument true)
    else()
        set(text_file_argument false)
    endif()

    set(gen ${KIT_GENERATED_DIR}/programs/${P_NAME})
    file(CONFIGURE OUTPUT ${gen}/program_info.h CONTENT
"// Made by kit_add_program from programs/${P_NAME}/program.txt: what the host needs to run
// ${P_TITLE}.
#pragma once

#include \"host/common/program_info.h\"

namespace programs::${P_NAME} {

extern const host::ProgramInfo kProgramInfo;

}  // namespace programs::${P_NAME}
")
    file(CONFIGURE OUTPUT ${gen}/program_info.cpp CONTENT
"// Made by kit_add_program.
#include \"programs/${P_NAME}/program_info.h\"

#include \"${P_HEADER}\"

namespace programs::${P_NAME} {

namespace {

${argument_items}constexpr host::HelpItem kKeys[] = {
${key_items}};

}  // namespace

const host::ProgramInfo kProgramInfo{
    \"${P_NAME}\", \"${P_TITLE}\", &${P_ENTRY}, ${P_HEAP}u,
    ${summary},
    ${about},
    ${arguments}, kKeys,
    ${waiting_key_note}, ${text_file_argument}};

}  // namespace programs::${P_NAME}
")
    file(CONFIGURE OUTPUT ${gen}/main.cpp CONTENT
"// Made by kit_add_program: the executable of ${P_TITLE}.
#include \"host/main/main_entry.h\"
#include \"programs/${P_NAME}/program_info.h\"

int main(int argc, char** argv) {
    return host::RunMain(argc, argv, programs::${P_NAME}::kProgramInfo);
}
")

    add_library(${P_NAME}_program STATIC ${P_SOURCES} ${gen}/program_info.cpp)
    target_include_directories(${P_NAME}_program PUBLIC ${PROJECT_SOURCE_DIR} ${KIT_GENERATED_DIR})
    target_link_libraries(${P_NAME}_program PUBLIC ${P_LIBS})
    kit_warnings(${P_NAME}_program)
    foreach(file ${P_DATA})
        kit_data_target(data ${file})
        add_dependencies(${P_NAME}_program ${data})
    endforeach()

    set_property(GLOBAL APPEND PROPERTY KIT_PROGRAMS ${P_NAME})
    set_property(GLOBAL PROPERTY KIT_PROGRAM_DATA_${P_NAME} ${P_DATA})
    set_property(GLOBAL PROPERTY KIT_PROGRAM_DESCRIPTION_${P_NAME} ${description})
    # The web build makes no executable per program: the page's one module runs them all
    # (host/web), with the data files packed beside it.
    if(KIT_WEB)
        return()
    endif()
    add_executable(${P_NAME} ${gen}/main.cpp)
    target_link_libraries(${P_NAME} PRIVATE ${P_NAME}_program host_main)
    kit_warnings(${P_NAME})
    install(TARGETS ${P_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    kit_install_directory(${CMAKE_INSTALL_BINDIR})
endfunction()

function(kit_add_tool name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    kit_warnings(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    # In the web build a tool is WebAssembly too, run by Node.js (the toolchain's emulator) on
    # the build machine's own files, its exit status that of main.
    if(KIT_WEB)
        target_link_options(${name} PRIVATE -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
            -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
    endif()
endfunction()

function(kit_add_data file)
    cmake_parse_arguments(D "" "TOOL" "SOURCES;ARGS" ${ARGN})
    if(NOT D_TOOL OR NOT D_SOURCES)
        message(FATAL_ERROR "kit_add_data(${file}) needs TOOL and SOURCES")
    endif()
    if(NOT DEFINED D_ARGS)
        set(D_ARGS ${D_SOURCES})
    endif()
    set(output ${KIT_BIN_DIR}/${file})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KIT_BIN_DIR}
        COMMAND ${D_TOOL} ${D_ARGS} ${output}
        DEPENDS ${D_TOOL} ${D_SOURCES}
        COMMENT "Making ${file}")
    kit_data_target(target ${file})
    add_custom_target(${target} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${KIT_INSTALL_DATA_DIR})
    kit_install_directory(${KIT_INSTALL_DATA_DIR})
    set_property(GLOBAL APPEND PROPERTY KIT_DATA_FILES ${file})
endfunction()
