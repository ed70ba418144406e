# Writes the manual page from the program's own --help, so the page lists
# exactly the options the program takes, gzipped as Debian keeps man pages.
#
#   cmake -DEXE=<program> -DVERSION=<version> -DOUT=<page.1.gz> -P make_manpage.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var EXE VERSION OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make_manpage.cmake needs -D${var}=...")
    endif()
endforeach()

execute_process(COMMAND "${EXE}" --help
    OUTPUT_VARIABLE help RESULT_VARIABLE rc
    ENCODING UTF-8)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} --help failed (${rc})")
endif()

# Text for roff: backslashes, hyphens as minus signs, and no line that
# starts with a control character.
function(roff_text out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# --help: "Usage: ...", the description, then "Options:" with one option per
# entry: "  -h, --help   Text", continued on lines indented further.
string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(description "")
set(option_text "")
set(exit_text "")
set(section "head")
set(paragraph_break FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^Usage:")
        continue()
    elseif(line MATCHES "^Options:")
        set(section "options")
        continue()
    elseif(line MATCHES "^Exit status:")
        set(section "exit")
        continue()
    elseif(line MATCHES "^[A-Za-z].*:$")
        set(section "other")
        continue()
    endif()
    if(section STREQUAL "head")
        # A blank line starts a new paragraph, if more text follows.
        if(line STREQUAL "")
            set(paragraph_break TRUE)
        else()
            if(paragraph_break)
                string(APPEND description ".PP\n")
                set(paragraph_break FALSE)
            endif()
            roff_text(text "${line}")
            string(APPEND description "${text}\n")
        endif()
    elseif(section STREQUAL "options")
        if(line MATCHES "^  (-[^ ].*[^ ]|-[^ ])  +(.*)$")
            roff_text(name "${CMAKE_MATCH_1}")
            roff_text(text "${CMAKE_MATCH_2}")
            string(APPEND option_text ".TP\n.B ${name}\n${text}\n")
        elseif(line MATCHES "^ +(.+)$")
            roff_text(text "${CMAKE_MATCH_1}")
            string(APPEND option_text "${text}\n")
        endif()
    elseif(section STREQUAL "exit")
        if(line MATCHES "^  ([0-9]+)  +(.*)$")
            roff_text(text "${CMAKE_MATCH_2}")
            string(APPEND exit_text ".TP\n.B ${CMAKE_MATCH_1}\n${text}\n")
        elseif(line MATCHES "^ +(.+)$")
            roff_text(text "${CMAKE_MATCH_1}")
            string(APPEND exit_text "${text}\n")
        endif()
    endif()
endforeach()
if(option_text STREQUAL "")
    message(FATAL_ERROR "No options found in the output of ${EXE} --help")
endif()

roff_text(version "${VERSION}")
set(page ".TH CHENCHUAN\\-RAFFLE 1 \"\" \"chenchuan\\-raffle ${version}\" \"User Commands\"
.SH NAME
chenchuan\\-raffle \\- raffle program for company events and ceremonies
.SH SYNOPSIS
.B chenchuan\\-raffle
[\\fIOPTION\\fR]...
.SH DESCRIPTION
${description}.PP
The operator sets up prize tiers and participants, then runs the draw on a
full\\-screen stage: Space starts the names rolling, Space again stops them
and records the names on show as winners. Everything is reached through the
stage's right\\-click menu. The user interface is Chinese.
.SH OPTIONS
${option_text}.SH EXIT STATUS
${exit_text}.SH FILES
.TP
.I ~/.local/share/chenchuan\\-raffle/Data/
The data folder of an installed copy, one for each user: the database
.IR Data.dll ,
the settings file
.IR Config.ini ,
and the folders of prize pictures, stage backgrounds and sound cues. It is
made at the first start, with the pictures and cues the package ships.
.TP
.I Data/
A copy started from a folder its user can write keeps its data folder beside
the program instead.
.TP
.I /usr/share/chenchuan\\-raffle/Data/
The pictures and sound cues each user's data folder starts with.
.SH ENVIRONMENT
.TP
.B CHENCHUAN_DB_KEY
The key of the database file, when it is not the program's built\\-in default.
It is never written to any file.
.TP
.B XDG_DATA_HOME
Where the per\\-user data folder is kept, instead of
.IR ~/.local/share .
")

get_filename_component(dir "${OUT}" DIRECTORY)
get_filename_component(name "${OUT}" NAME_WE)
set(plain "${dir}/${name}.1")
file(WRITE "${plain}" "${page}")
find_program(GZIP gzip REQUIRED)
# -n: no name or time stamp inside, so the same page gives the same bytes.
execute_process(COMMAND "${GZIP}" -9nc "${plain}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed (${rc})")
endif()
