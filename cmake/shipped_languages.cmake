# Reads the one list of shipped languages, dictionaries/languages.txt, into RECASE_LANGUAGES
# (the ready dictionaries' names, the default one left out) and writes shipped_languages.cpp
# into the build tree, the table behind src/driver/shipped_languages.h.
set(languages_list ${CMAKE_SOURCE_DIR}/dictionaries/languages.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${languages_list})
file(STRINGS ${languages_list} language_lines REGEX "^[^#]")

set(RECASE_LANGUAGES)
set(language_arrays)
set(language_rows)
set(index 0)
foreach(line IN LISTS language_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE " +" ";" words "${line}")
  list(POP_FRONT words name)
  # "(*.a *.b)": the names a run with this language takes, none that takes it by default.
  set(by_default true)
  if(words MATCHES "^\\(.*\\)$")
    set(by_default false)
    string(REGEX REPLACE "^\\((.*)\\)$" "\\1" words "${words}")
  endif()
  string(LENGTH "${name}" name_bytes)
  if(NOT name MATCHES "^[a-z][a-z0-9_]*$" OR name_bytes GREATER 8)
    message(FATAL_ERROR "${languages_list}: \"${name}\" is no name of at most 8 small letters, digits and _")
  endif()
  if(NOT words)
    message(FATAL_ERROR "${languages_list}: ${name} has no file names")
  endif()
  set(globs)
  foreach(glob IN LISTS words)
    if(NOT glob MATCHES "^[][a-z0-9_.*?!-]+$")
      message(FATAL_ERROR "${languages_list}: ${name}: \"${glob}\" is no glob of small letters")
    endif()
    list(APPEND globs "\"${glob}\"")
  endforeach()
  list(JOIN globs ", " globs)
  string(APPEND language_arrays "constexpr std::string_view kPatterns${index}[] = {${globs}};\n")
  string(APPEND language_rows "    {\"${name}\", kPatterns${index}, ${by_default}},\n")
  if(index GREATER 0)
    list(APPEND RECASE_LANGUAGES ${name})
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  message(FATAL_ERROR "${languages_list} names no language")
endif()

set(RECASE_SHIPPED_LANGUAGES_SOURCE ${CMAKE_BINARY_DIR}/shipped_languages.cpp)
# Written only when it changes, so that a fresh configure rebuilds nothing.
file(CONFIGURE OUTPUT ${RECASE_SHIPPED_LANGUAGES_SOURCE} @ONLY CONTENT
"// Made by the build from dictionaries/languages.txt: edit that list, not this file.
#include \"driver/shipped_languages.h\"

namespace recase {
namespace {

@language_arrays@
constexpr ShippedLanguage kLanguages[] = {
@language_rows@};

}  // namespace

std::span<const ShippedLanguage> shippedLanguages() { return kLanguages; }

}  // namespace recase
")
