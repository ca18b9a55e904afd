# Copies the shipped settings files and pictures (SOURCE) into the program
# folder (TARGET), each only where that folder has no file of the name: a file
# there is the user's, changed or not, and is never replaced.
#   cmake -DSOURCE=<resources/defaults> -DTARGET=<program folder> -P lay_out_defaults.cmake
if(NOT SOURCE OR NOT TARGET)
  message(FATAL_ERROR "lay_out_defaults.cmake needs SOURCE and TARGET")
endif()
file(GLOB_RECURSE shipped RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(name IN LISTS shipped)
  set(placed "${TARGET}/${name}")
  # A dangling link is the user's too: nothing is written through it.
  if(EXISTS "${placed}" OR IS_SYMLINK "${placed}")
    continue()
  endif()
  get_filename_component(folder "${placed}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY "${SOURCE}/${name}" DESTINATION "${folder}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
