# The Windows program's resources: its icon (drawn from the SVG), its version information and its
# manifest (common controls 6, which the host's dialogs need; per-monitor DPI awareness; UTF-8 as
# the program's code page).
enable_language(RC)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(MAGICK_CONVERT convert REQUIRED)
set(APP_ICON ${CMAKE_SOURCE_DIR}/icons/${APP_BUNDLE_ID}.svg)
set(APP_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(pngs)
foreach(size IN ITEMS 16 24 32 48 64 256)
    set(png ${APP_WINDOWS_DIR}/icon-${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${APP_WINDOWS_DIR}
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${APP_ICON}
        DEPENDS ${APP_ICON})
    list(APPEND pngs ${png})
endforeach()
set(APP_ICO ${APP_WINDOWS_DIR}/${PROJECT_NAME}.ico)
add_custom_command(OUTPUT ${APP_ICO} COMMAND ${MAGICK_CONVERT} ${pngs} ${APP_ICO} DEPENDS ${pngs})
set(APP_MANIFEST ${APP_WINDOWS_DIR}/${PROJECT_NAME}.manifest)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${APP_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${APP_WINDOWS_DIR}/program.rc @ONLY)
target_sources(${PROJECT_NAME} PRIVATE ${APP_WINDOWS_DIR}/program.rc)
set_source_files_properties(${APP_WINDOWS_DIR}/program.rc PROPERTIES OBJECT_DEPENDS "${APP_ICO};${APP_MANIFEST}")
