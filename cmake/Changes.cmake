# What changed in each version, written once, in packaging/changelog (the Debian changelog, in the
# users' language); everything else is made from it here, at configure time:
#   KV_METAINFO_RELEASES  the <release> elements of the AppStream data (cmake/Package.cmake)
#   KV_CHANGES_TEXT       the about box's text of the changes (src/info, uChangesText.h)
# The newest entry must be the version of project(VERSION); the configure fails otherwise.
#
# The changelog's form, as Debian's: an entry begins with "kvset540 (VERSION) ...", each change is
# a line "  * ..." with its continuation lines indented by four blanks, and the entry ends with
# " -- MAINTAINER  Www, DD Mmm YYYY hh:mm:ss +0000". The text may hold any character: it is
# walked line by line and never taken as a CMake list.
set(kv_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kv_changelog})
file(READ ${kv_changelog} kv_log)

# Text with the characters XML gives a meaning escaped.
function(kv_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(kv_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(KV_METAINFO_RELEASES "")
set(KV_CHANGES_TEXT "")
set(kv_newest "")
set(kv_version "")
set(kv_item "")
set(kv_xml_items "")
set(kv_text_items "")

# Ends the change being read, if any: adds it to the entry's XML and text.
macro(kv_end_item)
  if(NOT kv_item STREQUAL "")
    kv_xml_escape(kv_escaped "${kv_item}")
    string(APPEND kv_xml_items "          <li>${kv_escaped}</li>\n")
    string(APPEND kv_text_items "— ${kv_item}\n")
    set(kv_item "")
  endif()
endmacro()

string(APPEND kv_log "\n")
while(NOT kv_log STREQUAL "")
  string(FIND "${kv_log}" "\n" kv_end)
  string(SUBSTRING "${kv_log}" 0 ${kv_end} kv_line)
  math(EXPR kv_end "${kv_end} + 1")
  string(SUBSTRING "${kv_log}" ${kv_end} -1 kv_log)
  if(kv_line MATCHES "^kvset540 \\(([^)]+)\\) ")
    set(kv_version "${CMAKE_MATCH_1}")
    if(kv_newest STREQUAL "")
      set(kv_newest "${kv_version}")
    endif()
  elseif(kv_line MATCHES "^  \\* (.*)$")
    kv_end_item()
    set(kv_item "${CMAKE_MATCH_1}")
  elseif(kv_line MATCHES "^    +(.*)$")
    string(APPEND kv_item " ${CMAKE_MATCH_1}")
  elseif(kv_line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) [0-9:]+ (.*)$")
    kv_end_item()
    set(kv_day "${CMAKE_MATCH_1}")
    set(kv_month_name "${CMAKE_MATCH_2}")
    set(kv_year "${CMAKE_MATCH_3}")
    if(NOT CMAKE_MATCH_4 STREQUAL "+0000")
      message(FATAL_ERROR "packaging/changelog: ${kv_version} is not dated in UTC (+0000): "
                          "the AppStream date is the day in UTC")
    endif()
    list(FIND kv_months "${kv_month_name}" kv_month)
    if(kv_month LESS 0 OR kv_version STREQUAL "" OR kv_xml_items STREQUAL "")
      message(FATAL_ERROR "packaging/changelog: the entry ending \"${kv_line}\" cannot be read")
    endif()
    math(EXPR kv_month "${kv_month} + 1")
    if(kv_month LESS 10)
      set(kv_month "0${kv_month}")
    endif()
    string(LENGTH "${kv_day}" kv_day_digits)
    if(kv_day_digits EQUAL 1)
      set(kv_day "0${kv_day}")
    endif()
    set(kv_date "${kv_year}-${kv_month}-${kv_day}")
    string(APPEND KV_METAINFO_RELEASES
           "    <release version=\"${kv_version}\" date=\"${kv_date}\">\n"
           "      <description>\n        <ul>\n${kv_xml_items}        </ul>\n"
           "      </description>\n    </release>\n")
    if(NOT KV_CHANGES_TEXT STREQUAL "")
      string(APPEND KV_CHANGES_TEXT "\n")
    endif()
    string(APPEND KV_CHANGES_TEXT "Версия ${kv_version} (${kv_date}):\n${kv_text_items}")
    set(kv_version "")
    set(kv_xml_items "")
    set(kv_text_items "")
  endif()
endwhile()
if(NOT kv_version STREQUAL "" OR KV_CHANGES_TEXT STREQUAL "")
  message(FATAL_ERROR "packaging/changelog: an entry without its closing \" -- \" line")
endif()
string(REGEX REPLACE "\n$" "" KV_METAINFO_RELEASES "${KV_METAINFO_RELEASES}")
string(REGEX REPLACE "\n$" "" KV_CHANGES_TEXT "${KV_CHANGES_TEXT}")

if(NOT kv_newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is ${kv_newest}, the project's "
                      "version ${PROJECT_VERSION}: write the entry of the version")
endif()
