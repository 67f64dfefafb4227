# The programs of the page's module (host/web), in the order the build added them: a header with
# their table, kPagePrograms, and the libraries that hold them. The native build's measure of the
# machine beside the page (tests/web) takes the same table.
function(kit_page_programs_header output)
    get_property(programs GLOBAL PROPERTY KIT_PROGRAMS)
    set(includes "")
    set(entries "")
    foreach(program ${programs})
        string(APPEND includes "#include \"programs/${program}/program_info.h\"\n")
        string(APPEND entries "    &programs::${program}::kProgramInfo,\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output} CONTENT
"// Made by cmake/page_programs.cmake: the programs of the page's module.
#pragma once

@includes@
namespace host::web {

inline const host::ProgramInfo* const kPagePrograms[] = {
@entries@};

}  // namespace host::web
" @ONLY)
endfunction()

function(kit_page_program_libraries out_var)
    get_property(programs GLOBAL PROPERTY KIT_PROGRAMS)
    set(libs "")
    foreach(program ${programs})
        list(APPEND libs ${program}_program)
    endforeach()
    set(${out_var} ${libs} PARENT_SCOPE)
endfunction()
