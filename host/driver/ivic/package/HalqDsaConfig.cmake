# find_package(HalqDsa): the imported target HalqDsa::HalqDsa, the IVI-C driver library with the
# folder of HalqDsa.h and ViTypes.h and the run path a program needs to find the library where it
# is installed. Found relative to this file, so the installed tree may be moved as a whole.
get_filename_component(_halqdsa_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET HalqDsa::HalqDsa)
  add_library(HalqDsa::HalqDsa SHARED IMPORTED)
  set_target_properties(HalqDsa::HalqDsa PROPERTIES
    IMPORTED_LOCATION "${_halqdsa_prefix}/lib/libHalqDsa.so"
    INTERFACE_INCLUDE_DIRECTORIES "${_halqdsa_prefix}/include"
    INTERFACE_LINK_OPTIONS "LINKER:-rpath,${_halqdsa_prefix}/lib")
endif()
unset(_halqdsa_prefix)
