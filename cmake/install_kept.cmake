# Installs the files beside the program that a user may edit, never replacing an edited one:
# recase.CFG and the three lists of each dictionary (install(CODE) sets KEPT_FROM, the build
# folder, and KEPT_DICTIONARIES, the dictionaries' names).
#
# The version installed last is recorded in share/recase/shipped/. An installed file that is
# the recorded one (or the new one) was not edited and gets the new version; any other stays as
# it is, and the new version goes beside it as NAME.new. A dictionary whose three lists are the
# shipped ones gets the shipped compiled file; one with an edited list is compiled again from its
# lists by the installed program's make run, so that the compiled file follows the lists.
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/recase")
set(record_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/recase/shipped")
file(MAKE_DIRECTORY "${dest}" "${record_dir}")

function(same_bytes a b result)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}"
                  RESULT_VARIABLE differ OUTPUT_QUIET ERROR_QUIET)
  if(differ EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Installs KEPT_FROM/name as dest/name unless the installed one was edited; sets `edited`.
function(install_kept name edited)
  set(source "${KEPT_FROM}/${name}")
  set(target "${dest}/${name}")
  set(record "${record_dir}/${name}")
  set(replace TRUE)
  if(EXISTS "${target}")
    same_bytes("${target}" "${source}" is_new)
    set(is_recorded FALSE)
    if(EXISTS "${record}")
      same_bytes("${target}" "${record}" is_recorded)
    endif()
    if(NOT is_new AND NOT is_recorded)
      set(replace FALSE)
    endif()
  endif()
  if(replace)
    message(STATUS "Installing: ${target}")
    file(COPY_FILE "${source}" "${target}")
    file(REMOVE "${target}.new")
    set(${edited} FALSE PARENT_SCOPE)
  else()
    message(STATUS "Keeping the edited ${target}; the shipped one is ${target}.new")
    file(COPY_FILE "${source}" "${target}.new")
    set(${edited} TRUE PARENT_SCOPE)
  endif()
  file(COPY_FILE "${source}" "${record}")
endfunction()

install_kept(recase.CFG cfg_edited)
foreach(dictionary IN LISTS KEPT_DICTIONARIES)
  set(any_edited FALSE)
  foreach(ext KEY ID CMT)
    install_kept("${dictionary}.${ext}" list_edited)
    if(list_edited)
      set(any_edited TRUE)
    endif()
  endforeach()
  set(compiled "${dest}/${dictionary}.$$$")
  if(NOT any_edited)
    message(STATUS "Installing: ${compiled}")
    file(COPY_FILE "${KEPT_FROM}/${dictionary}.$$$" "${compiled}")
  else()
    message(STATUS "Compiling ${compiled} from its edited lists")
    execute_process(COMMAND "${dest}/recase" -M "-P${dest}/${dictionary}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 2)
      message(WARNING "the make run of ${dictionary} ended with status ${status}: ${output}")
    endif()
  endif()
endforeach()
