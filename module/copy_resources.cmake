# Copies the shipped banks into the bundle's Resources folder, replacing what an earlier copy left,
# so a slot file dropped from resources/ does not linger in the bundle.
foreach(folder "Tavelo Factory" "Tavelo Starter Banks")
  file(REMOVE_RECURSE "${BUNDLE}/Contents/Resources/${folder}")
  file(MAKE_DIRECTORY "${BUNDLE}/Contents/Resources/${folder}")
  if(IS_DIRECTORY "${SOURCE}/${folder}")
    file(COPY "${SOURCE}/${folder}/" DESTINATION "${BUNDLE}/Contents/Resources/${folder}")
  endif()
endforeach()
