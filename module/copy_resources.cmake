# Copies the shipped banks into the bundle's Resources folder, when the source tree has them.
foreach(folder "Tavelo Factory" "Tavelo Starter Banks")
  if(IS_DIRECTORY "${SOURCE}/${folder}")
    file(COPY "${SOURCE}/${folder}/" DESTINATION "${BUNDLE}/Contents/Resources/${folder}")
  endif()
endforeach()
