# The ready dictionaries of dictionaries/<lang>/, as RECASE_LANGUAGES names them (from
# dictionaries/languages.txt, read by cmake/shipped_languages.cmake): the build copies each one's
# three lists next to the built program and compiles them there with the program's own make run
# (-M -P<lang>), so `recase -P<dir>/<lang>` works straight from the build tree; installing puts
# them beside the program (never over an edited list: cmake/install_kept.cmake).

set(language_dictionaries)
foreach(lang IN LISTS RECASE_LANGUAGES)
  set(lists)
  set(copies)
  foreach(ext KEY ID CMT)
    list(APPEND lists ${CMAKE_SOURCE_DIR}/dictionaries/${lang}/${lang}.${ext})
    list(APPEND copies ${CMAKE_BINARY_DIR}/${lang}.${ext})
  endforeach()
  set(compiled "${CMAKE_BINARY_DIR}/${lang}.$$$")
  # `copy`, not `copy_if_different`: the copies must be newer than their sources once made.
  add_custom_command(
    OUTPUT ${copies} ${compiled}
    COMMAND ${CMAKE_COMMAND} -E copy ${lists} ${CMAKE_BINARY_DIR}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:recase> -DBASE=${CMAKE_BINARY_DIR}/${lang}
            -P ${CMAKE_SOURCE_DIR}/cmake/compile_dictionary.cmake
    DEPENDS ${lists} recase ${CMAKE_SOURCE_DIR}/cmake/compile_dictionary.cmake
    COMMENT "Compiling the ${lang} dictionary"
    VERBATIM)
  list(APPEND language_dictionaries ${compiled})  # installed by cmake/install_kept.cmake
endforeach()
add_custom_target(recase_languages ALL DEPENDS ${language_dictionaries})

# The end-to-end tests compare the build tree's dictionaries with freshly compiled ones.
if(TARGET recase_tests)
  add_dependencies(recase_tests recase_languages)
endif()
