# Fails when a source file of one layer includes a header of a layer that is not below it.
# Run as: cmake -DROOT=<source tree> -P check_layers.cmake
# Folders on the same floor (e.g. import and insights) may not include each other either.
if(NOT ROOT)
  message(FATAL_ERROR "check_layers.cmake needs -DROOT=<source tree>")
endif()

set(all_folders common storage categorization currency ai import insights app src)
set(floor_of_common 0)
set(floor_of_storage 1)
set(floor_of_categorization 2)
set(floor_of_currency 2)
set(floor_of_ai 2)
set(floor_of_import 3)
set(floor_of_insights 3)
set(floor_of_app 4)
set(floor_of_src 5)

set(faults "")
foreach(folder IN LISTS all_folders)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      if(NOT DEFINED floor_of_${target} OR target STREQUAL folder)
        continue()
      endif()
      if(NOT floor_of_${target} LESS floor_of_${folder})
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
        string(STRIP "${line}" line)
        list(APPEND faults "  ${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "These includes point up or sideways in the layers "
                      "(common -> storage -> categorization, currency, ai -> import, insights "
                      "-> app -> src):\n${text}")
endif()
