# cmake -DTTL=<bundle>/dsp.ttl -P Lv2ScalePoints.cmake
#
# JUCE 7.0.5 writes the scale points of a choice or on/off parameter with
# normalised values (0, 0.5, 1) while the parameter's range, and the value a
# host sends for it, are in the parameter's own units (0..2): a host offering
# "Syncopated" would select "Roll". This gives the k-th of n points the value
# minimum + k * (maximum - minimum) / (n - 1), which is what JUCE meant.
# Safe to run again on a fixed file.

cmake_minimum_required (VERSION 3.22)

file (READ "${TTL}" ttl)

function (plinket_fix_scale_points statement out)
    string (REGEX MATCH "lv2:minimum (-?[0-9.]+)" unused "${statement}")
    set (minimum "${CMAKE_MATCH_1}")
    string (REGEX MATCH "lv2:maximum (-?[0-9.]+)" unused "${statement}")
    set (maximum "${CMAKE_MATCH_1}")
    string (REGEX MATCHALL "rdf:value [-0-9.e]+" points "${statement}")
    list (LENGTH points count)

    if (NOT minimum MATCHES "^-?[0-9]+$" OR NOT maximum MATCHES "^-?[0-9]+$" OR count LESS 2)
        message (FATAL_ERROR "Scale points over a range that is not whole numbers: ${statement}")
    endif()

    math (EXPR span "${maximum} - ${minimum}")
    math (EXPR steps "${count} - 1")
    math (EXPR remainder "${span} % ${steps}")

    if (NOT remainder EQUAL 0)
        message (FATAL_ERROR "Scale points do not fall on whole numbers: ${statement}")
    endif()

    set (fixed "")
    set (rest "${statement}")
    set (index 0)

    while (TRUE)
        string (FIND "${rest}" "rdf:value " at)

        if (at EQUAL -1)
            break()
        endif()

        math (EXPR valueStart "${at} + 10")
        string (SUBSTRING "${rest}" 0 ${valueStart} head)
        string (SUBSTRING "${rest}" ${valueStart} -1 rest)
        string (REGEX MATCH "^[-0-9.e]+" old "${rest}")
        string (LENGTH "${old}" oldLength)
        string (SUBSTRING "${rest}" ${oldLength} -1 rest)
        math (EXPR value "${minimum} + ${index} * ${span} / ${steps}")
        string (APPEND fixed "${head}${value}")
        math (EXPR index "${index} + 1")
    endwhile()

    set (${out} "${fixed}${rest}" PARENT_SCOPE)
endfunction()

# Statements about parameters start with "plug:" on a line of their own and
# end with a blank line.
set (result "")
set (rest "${ttl}")

while (TRUE)
    string (FIND "${rest}" "\nplug:" start)

    if (start EQUAL -1)
        string (APPEND result "${rest}")
        break()
    endif()

    math (EXPR start "${start} + 1")
    string (SUBSTRING "${rest}" 0 ${start} head)
    string (SUBSTRING "${rest}" ${start} -1 rest)
    string (APPEND result "${head}")

    string (FIND "${rest}" "\n\n" end)

    if (end EQUAL -1)
        string (LENGTH "${rest}" end)
    endif()

    string (SUBSTRING "${rest}" 0 ${end} statement)
    string (SUBSTRING "${rest}" ${end} -1 rest)

    if (statement MATCHES "lv2:Parameter" AND statement MATCHES "lv2:scalePoint")
        plinket_fix_scale_points ("${statement}" statement)
    endif()

    string (APPEND result "${statement}")
endwhile()

if (NOT result STREQUAL ttl)
    file (WRITE "${TTL}" "${result}")
endif()
