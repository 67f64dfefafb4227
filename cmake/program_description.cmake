# A program's one description, programs/<name>/program.txt: what the build (kit_add_program),
# `--help` and the man pages, the web page's list and keys, and the key tables of the README and
# docs/running.md are all made from. The file is plain text, one field a line:
#
#   field: value        a field; a line that starts with blanks goes on with the line before
#   # words             a comment (a line of its own); blank lines are skipped
#
# Fields, in any order, except that caps, brief and text follow their key or argument (and so
# the program's own brief comes before its first key and argument):
#
#   name: tapestry           the executable's name and DOS name: the folder's name
#   title: TAPESTRY          the window's title and the page's
#   place: 1                 its place in the lists (the page, the README), from 1
#   summary: ...             what it is, in one line (--help's first line, the man page's NAME)
#   brief: ...               what it is, in a sentence (the page's line under the title)
#   about: ...               a few sentences more (--help and the man page)
#   argument: FILE           an argument, in order; its text follows:
#     text: ...              what it is
#   key: Up or H             a key the program reads, as --help names it; after it:
#     caps: Up, Shift+H      the keys as caps on the page, by their names on the keyboard
#                            (none: the page shows the key's name as words, "any key")
#     brief: scroll up       what it does in a few words (the page, the README's table)
#     text: ...              what it does (--help and the man page)
#   waiting-key-note: ...    what the window's title adds while a key waits unread
#   text-file-argument: yes  its first argument is a DOS text file (--from-desktop)
#   touch: ArrowUp Space     the page's on-screen keys of a touch screen (KeyboardEvent.code)
#   page-file: SKIMMER.TXT   the page's own text, listed when the visitor gives none
#
# Texts are plain ASCII without semicolons (CMake's lists) or backslashes.

# Reads the description in `file` into variables named <prefix>_<FIELD> in the caller's scope:
# NAME, TITLE, PLACE, SUMMARY, BRIEF, ABOUT, WAITING_KEY_NOTE, TEXT_FILE_ARGUMENT (TRUE or
# FALSE), TOUCH (a list), PAGE_FILE; KEYS and ARGUMENTS are lists of indexes i, each with
# <prefix>_KEY_<i>_NAME, _CAPS (a list), _BRIEF and _TEXT, and <prefix>_ARGUMENT_<i>_NAME and
# _TEXT.
function(kit_read_program_description file prefix)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing: every program has its description there "
                "(cmake/program_description.cmake)")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    if(text MATCHES "[;\\\\]")
        message(FATAL_ERROR "${file}: a text holds a semicolon or a backslash")
    endif()
    # Continuation lines join the line before them.
    string(REGEX REPLACE "\n[ \t]+" " " text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(fields NAME TITLE PLACE SUMMARY BRIEF ABOUT WAITING_KEY_NOTE TEXT_FILE_ARGUMENT TOUCH
        PAGE_FILE)
    foreach(field ${fields})
        set(d_${field} "")
    endforeach()
    set(keys "")
    set(arguments "")
    set(item "")  # KEY_<i> or ARGUMENT_<i>: the one that caps, brief and text belong to
    set(count 0)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        if(NOT line MATCHES "^([a-z-]+):(.*)$")
            message(FATAL_ERROR "${file}: '${line}' is not 'field: value'")
        endif()
        string(TOUPPER "${CMAKE_MATCH_1}" field)
        string(REPLACE "-" "_" field "${field}")
        string(STRIP "${CMAKE_MATCH_2}" value)
        if(field STREQUAL "KEY" OR field STREQUAL "ARGUMENT")
            math(EXPR count "${count} + 1")
            set(item ${field}_${count})
            set(d_${item}_NAME "${value}")
            set(d_${item}_CAPS "")
            set(d_${item}_BRIEF "")
            set(d_${item}_TEXT "")
            if(field STREQUAL "KEY")
                list(APPEND keys ${count})
            else()
                list(APPEND arguments ${count})
            endif()
        elseif(field STREQUAL "CAPS" OR field STREQUAL "TEXT" OR
               (field STREQUAL "BRIEF" AND NOT item STREQUAL ""))
            if(item STREQUAL "")
                message(FATAL_ERROR "${file}: '${line}' comes before any key or argument")
            endif()
            if(field STREQUAL "CAPS")
                string(REGEX REPLACE " *, *" ";" value "${value}")
            endif()
            set(d_${item}_${field} "${value}")
        elseif(field IN_LIST fields)
            if(field STREQUAL "TOUCH")
                string(REGEX REPLACE " +" ";" value "${value}")
            endif()
            set(d_${field} "${value}")
        else()
            message(FATAL_ERROR "${file}: unknown field '${CMAKE_MATCH_1}'")
        endif()
    endforeach()

    get_filename_component(folder ${file} DIRECTORY)
    get_filename_component(folder ${folder} NAME)
    foreach(field NAME TITLE PLACE SUMMARY BRIEF ABOUT)
        if(d_${field} STREQUAL "")
            string(TOLOWER "${field}" name)
            message(FATAL_ERROR "${file} needs '${name}: ...'")
        endif()
    endforeach()
    if(NOT d_NAME STREQUAL folder)
        message(FATAL_ERROR "${file}: the name '${d_NAME}' is not its folder's, '${folder}'")
    endif()
    if(NOT d_PLACE MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "${file}: the place '${d_PLACE}' is not a number from 1")
    endif()
    if(NOT keys)
        message(FATAL_ERROR "${file} lists no key: a program that reads none says so with one "
                "(key: any key)")
    endif()
    foreach(i ${keys} ${arguments})
        foreach(what KEY ARGUMENT)
            if(DEFINED d_${what}_${i}_TEXT AND d_${what}_${i}_TEXT STREQUAL "")
                message(FATAL_ERROR "${file}: '${d_${what}_${i}_NAME}' has no 'text: ...'")
            endif()
        endforeach()
    endforeach()
    if(d_TEXT_FILE_ARGUMENT STREQUAL "yes")
        set(d_TEXT_FILE_ARGUMENT TRUE)
    elseif(d_TEXT_FILE_ARGUMENT STREQUAL "")
        set(d_TEXT_FILE_ARGUMENT FALSE)
    else()
        message(FATAL_ERROR "${file}: text-file-argument is 'yes' or absent")
    endif()

    foreach(field ${fields})
        set(${prefix}_${field} "${d_${field}}" PARENT_SCOPE)
    endforeach()
    set(${prefix}_KEYS "${keys}" PARENT_SCOPE)
    set(${prefix}_ARGUMENTS "${arguments}" PARENT_SCOPE)
    foreach(i ${keys})
        foreach(part NAME CAPS BRIEF TEXT)
            set(${prefix}_KEY_${i}_${part} "${d_KEY_${i}_${part}}" PARENT_SCOPE)
        endforeach()
    endforeach()
    foreach(i ${arguments})
        foreach(part NAME TEXT)
            set(${prefix}_ARGUMENT_${i}_${part} "${d_ARGUMENT_${i}_${part}}" PARENT_SCOPE)
        endforeach()
    endforeach()
endfunction()

# The program folders under `root` (programs/), in the order of their places: each folder is a
# program, and one without its description or its CMakeLists.txt stops the build with a message.
function(kit_program_folders root out)
    get_filename_component(root ${root} ABSOLUTE)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    set(placed "")
    set(places "")
    foreach(entry ${entries})
        if(NOT IS_DIRECTORY ${root}/${entry})
            continue()
        endif()
        if(NOT EXISTS ${root}/${entry}/CMakeLists.txt)
            message(FATAL_ERROR "programs/${entry} has no CMakeLists.txt: a folder in programs/ "
                    "is a program (docs/architecture.md, \"How to add a program\")")
        endif()
        kit_read_program_description(${root}/${entry}/program.txt d)
        if(d_PLACE IN_LIST places)
            message(FATAL_ERROR "programs/${entry}/program.txt: place ${d_PLACE} is another "
                    "program's too")
        endif()
        list(APPEND places ${d_PLACE})
        # Sorted as text, the places keep their order with leading zeros to four digits.
        string(LENGTH "${d_PLACE}" digits)
        math(EXPR pad "4 - ${digits}")
        string(REPEAT "0" ${pad} zeros)
        list(APPEND placed "${zeros}${d_PLACE}:${entry}")
    endforeach()
    list(SORT placed)
    set(folders "")
    foreach(entry ${placed})
        string(REGEX REPLACE "^[0-9]+:" "" entry "${entry}")
        list(APPEND folders ${entry})
    endforeach()
    set(${out} ${folders} PARENT_SCOPE)
endfunction()

# A JavaScript (and JSON) string of text.
function(kit_js_string out text)
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The short text of key i of the description read into prefix: its brief, or its text when it
# has none.
function(kit_key_brief prefix i out)
    set(brief "${${prefix}_KEY_${i}_BRIEF}")
    if(brief STREQUAL "")
        set(brief "${${prefix}_KEY_${i}_TEXT}")
    endif()
    set(${out} "${brief}" PARENT_SCOPE)
endfunction()

# The table of the programs' keys in Markdown, for the README and docs/running.md: a row per
# program, its keys' names and briefs.
function(kit_program_keys_markdown root out)
    kit_program_folders(${root} folders)
    set(table "| program | keys |\n|---|---|\n")
    foreach(folder ${folders})
        kit_read_program_description(${root}/${folder}/program.txt d)
        set(cells "")
        foreach(i ${d_KEYS})
            kit_key_brief(d ${i} brief)
            list(APPEND cells "${d_KEY_${i}_NAME}: ${brief}")
        endforeach()
        list(JOIN cells "; " cells)
        string(APPEND table "| ${d_TITLE} | ${cells} |\n")
    endforeach()
    set(${out} "${table}" PARENT_SCOPE)
endfunction()

# The page's list of the programs (web/page.js reads it as PROGRAMS), a script made from the
# descriptions of `programs`, in their order: for each its name, title, brief, keys ([caps or
# the key's name as words, brief]), on-screen keys of a touch screen and the page's own text.
function(kit_page_programs_script output programs)
    set(entries "")
    foreach(program ${programs})
        get_property(description GLOBAL PROPERTY KIT_PROGRAM_DESCRIPTION_${program})
        kit_read_program_description(${description} d)
        kit_js_string(name "${d_NAME}")
        kit_js_string(title "${d_TITLE}")
        kit_js_string(about "${d_BRIEF}")
        set(keys "")
        foreach(i ${d_KEYS})
            kit_key_brief(d ${i} brief)
            kit_js_string(brief "${brief}")
            if(d_KEY_${i}_CAPS)
                set(caps "")
                foreach(cap ${d_KEY_${i}_CAPS})
                    kit_js_string(cap "${cap}")
                    list(APPEND caps "${cap}")
                endforeach()
                list(JOIN caps ", " caps)
                set(caps "[${caps}]")
            else()
                kit_js_string(caps "${d_KEY_${i}_NAME}")
            endif()
            list(APPEND keys "[${caps}, ${brief}]")
        endforeach()
        list(JOIN keys ",\n           " keys)
        set(touch "")
        foreach(code ${d_TOUCH})
            kit_js_string(code "${code}")
            list(APPEND touch "${code}")
        endforeach()
        list(JOIN touch ", " touch)
        set(file "")
        if(NOT d_PAGE_FILE STREQUAL "")
            kit_js_string(file "${d_PAGE_FILE}")
            set(file " file: ${file},")
        endif()
        string(APPEND entries "  {\n    name: ${name}, title: ${title},${file}\n"
               "    about: ${about},\n    keys: [${keys}],\n    touch: [${touch}],\n  },\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output} CONTENT
"// Made by the build from programs/*/program.txt (cmake/program_description.cmake): the
// programs of the page, for page.js. A key's row names the keys as caps, or says which in
// words (\"any key\"), then what it does; touch lists the on-screen keys of a touch screen
// (KeyboardEvent.code names); a program with file lists a text file, the one the visitor picks
// or drops, or file itself, a CR LF text packed with the page.
'use strict';

const PROGRAMS = [
@entries@];
" @ONLY)
endfunction()
