# Makes one man page: cmake -DPROGRAM=exe -DTEMPLATE=page.in -DFRAGMENTS=dir -DOUTPUT=page
#   -DKIT_PACKAGE=name -DKIT_VERSION=x.y.z -DKIT_PACKAGE_DATE=yyyy-mm-dd -P make_man_page.cmake
#
# The template is roff with @VARIABLE@ places. HOST_OPTIONS is made from what `PROGRAM --help`
# prints, so the page lists the host options exactly as the program does; WINDOW_KEYS,
# EXIT_STATUS, DATA_LOOKUP, LICENCES and ENVIRONMENT are the shared parts in FRAGMENTS/*.roff.

foreach(var PROGRAM TEMPLATE FRAGMENTS OUTPUT KIT_PACKAGE KIT_VERSION KIT_PACKAGE_DATE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make_man_page.cmake needs -D${var}=...")
    endif()
endforeach()

# Text as roff shows it literally: backslashes escaped, every hyphen a minus sign (the help
# text's hyphens are all typed characters: options, key names), no control character first.
function(roff_text out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# One list item per line; the help's own semicolons and brackets are kept apart meanwhile.
string(REPLACE ";" "<semicolon>" help "${help}")
string(REPLACE "[" "<open>" help "${help}")
string(REPLACE "]" "<close>" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(options "")
set(entry "")  # the option being collected: ".TP", its name line, its description
set(description "")
macro(flush_entry)
    if(NOT entry STREQUAL "")
        string(STRIP "${description}" description)
        roff_text(description "${description}")
        string(APPEND options ".TP\n${entry}\n${description}\n")
    endif()
    set(entry "")
    set(description "")
endmacro()

foreach(line IN LISTS lines)
    if(line MATCHES "^usage:" OR line STREQUAL "")
        continue()
    elseif(line MATCHES "^  (-[^ ]*( [^ ]+)*)(   *(.*))?$")
        flush_entry()
        set(description "${CMAKE_MATCH_4}")
        # The option's name in bold, its argument in italics.
        string(REPLACE " " ";" words "${CMAKE_MATCH_1}")
        list(POP_FRONT words name)
        roff_text(name "${name}")
        set(entry "\\fB${name}\\fR")
        foreach(word IN LISTS words)
            roff_text(word "${word}")
            string(APPEND entry " \\fI${word}\\fR")
        endforeach()
    elseif(line MATCHES "^   +(.*)$" AND NOT entry STREQUAL "")
        string(APPEND description " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^Host options:$")
        continue()
    else()
        # A heading or a paragraph of its own: kept as a paragraph, so nothing is lost.
        flush_entry()
        string(STRIP "${line}" line)
        roff_text(line "${line}")
        string(APPEND options ".PP\n${line}\n")
    endif()
endforeach()
flush_entry()
string(REPLACE "<semicolon>" ";" options "${options}")
string(REPLACE "<open>" "[" options "${options}")
string(REPLACE "<close>" "]" HOST_OPTIONS "${options}")
string(STRIP "${HOST_OPTIONS}" HOST_OPTIONS)

foreach(part WINDOW_KEYS EXIT_STATUS DATA_LOOKUP LICENCES ENVIRONMENT)
    string(TOLOWER "${part}" file)
    file(READ ${FRAGMENTS}/${file}.roff text)
    string(CONFIGURE "${text}" text @ONLY)
    string(STRIP "${text}" ${part})
endforeach()

file(READ ${TEMPLATE} page)
string(CONFIGURE "${page}" page @ONLY)
file(WRITE ${OUTPUT} "${page}")
