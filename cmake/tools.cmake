# The tree script and the manual page. The script lies next to the built program, as it finds
# the program next to its own real path; installing puts it beside the program with a link in
# <prefix>/bin.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/recase-tree
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/scripts/recase-tree
          ${CMAKE_BINARY_DIR}/recase-tree
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/recase-tree
  VERBATIM)
add_custom_target(recase_tree_script ALL DEPENDS ${CMAKE_BINARY_DIR}/recase-tree)

install(PROGRAMS scripts/recase-tree DESTINATION lib/recase)
install(CODE [[
  set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(MAKE_DIRECTORY "${bin}")
  file(CREATE_LINK ../lib/recase/recase-tree "${bin}/recase-tree" SYMBOLIC)
  message(STATUS "Installing: ${bin}/recase-tree -> ../lib/recase/recase-tree")
]])
install(FILES doc/recase.1 DESTINATION share/man/man1)
