# The manual page.
install(FILES doc/recase.1 DESTINATION share/man/man1)
