# Puts web/ and bin/ afresh into the bundle's Resources (so that files removed
# from the sources go from the bundle too), then signs the bundle again when
# its executable is there already: a changed resource breaks the signature.
# Usage: cmake -D SOURCE=<source folder> -D BUNDLE=<Quorvane.app> -P copy_resources.cmake
foreach(folder web bin)
  file(REMOVE_RECURSE "${BUNDLE}/Contents/Resources/${folder}")
  file(COPY "${SOURCE}/${folder}" DESTINATION "${BUNDLE}/Contents/Resources"
       USE_SOURCE_PERMISSIONS PATTERN ".gitkeep" EXCLUDE)
endforeach()
if(EXISTS "${BUNDLE}/Contents/MacOS/Quorvane")
  execute_process(COMMAND codesign --force --sign - "${BUNDLE}" RESULT_VARIABLE signed)
  if(NOT signed EQUAL 0)
    message(FATAL_ERROR "codesign could not sign ${BUNDLE}")
  endif()
endif()
