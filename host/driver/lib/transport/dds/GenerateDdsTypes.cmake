# Runs fastddsgen into a scratch folder and puts its files in place only when all six are there and
# the type header declares a class for every struct and union of the IDL. The generator has been
# seen to exit with success while leaving the type header with its typedefs alone and no
# TopicDataTypes files (on a loaded two-core machine); a build that took that output went on to
# fail far away, in the first file including the header. Such a run is repeated, twice at most.
#
# cmake -DFASTDDSGEN=<program> -DIDL=<file> -DOUT=<folder> -P GenerateDdsTypes.cmake

get_filename_component(name ${IDL} NAME_WE)
set(files ${name}.h ${name}.cxx ${name}PubSubTypes.h ${name}PubSubTypes.cxx ${name}TypeObject.h ${name}TypeObject.cxx)

file(READ ${IDL} idl)
string(REGEX MATCHALL "(^|\n)[ \t]*(struct|union)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[{s]" declared "${idl}")
list(LENGTH declared expected)

set(scratch ${OUT}.scratch)
foreach(attempt 1 2 3)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch})
  execute_process(COMMAND ${FASTDDSGEN} -typeobject -replace -d ${scratch} ${IDL} RESULT_VARIABLE failed)
  set(whole TRUE)
  if(failed)
    set(whole FALSE)
  endif()
  foreach(f ${files})
    if(NOT EXISTS ${scratch}/${f})
      set(whole FALSE)
    endif()
  endforeach()
  if(whole)
    file(STRINGS ${scratch}/${name}.h classes REGEX "^class [A-Za-z_][A-Za-z0-9_]*$")
    list(LENGTH classes found)
    if(NOT found EQUAL expected)
      set(whole FALSE)
    endif()
  endif()
  if(whole)
    # The generator has every constructor of every type register all the types' objects again: a
    # search of the library's global type table under its lock, for each value of each sample
    # made or received, which cost a DDS exchange milliseconds of CPU. The driver registers them
    # once, before its first participant (RegisterDdsTypeObjects); the constructors leave it.
    file(READ ${scratch}/${name}.cxx source)
    string(REPLACE "    // Just to register all known types\n    register${name}Types();\n" "" source "${source}")
    file(WRITE ${scratch}/${name}.cxx "${source}")
    file(MAKE_DIRECTORY ${OUT})
    foreach(f ${files})
      file(RENAME ${scratch}/${f} ${OUT}/${f})
    endforeach()
    file(REMOVE_RECURSE ${scratch})
    return()
  endif()
  message(WARNING "fastddsgen left an incomplete set of files for ${IDL} (try ${attempt} of 3)")
endforeach()
file(REMOVE_RECURSE ${scratch})
message(FATAL_ERROR "fastddsgen did not generate the whole set of files for ${IDL}: ${files}")
