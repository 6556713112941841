# Report rendering: cairo's PDF surface with pango (over fontconfig and
# FreeType) for text, md4c for the Markdown road, libpng and libjpeg for
# chart pictures. The bundled Liberation fonts are copied into the resource
# folder "fonts" beside the program.
pkg_check_modules(PDF_LIBS REQUIRED IMPORTED_TARGET
  cairo pangocairo pangoft2 fontconfig freetype2 md4c libpng libjpeg)
target_link_libraries(sablemoor_pdf PUBLIC PkgConfig::PDF_LIBS)

set(SABLEMOOR_FONT_SOURCE /usr/share/fonts/truetype/liberation)
set(SABLEMOOR_FONTS "")
foreach(face LiberationSans-Regular LiberationSans-Bold LiberationMono-Regular LiberationMono-Bold)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/fonts/${face}.ttf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${SABLEMOOR_FONT_SOURCE}/${face}.ttf ${CMAKE_BINARY_DIR}/fonts/${face}.ttf
    DEPENDS ${SABLEMOOR_FONT_SOURCE}/${face}.ttf)
  list(APPEND SABLEMOOR_FONTS ${CMAKE_BINARY_DIR}/fonts/${face}.ttf)
endforeach()
add_custom_target(sablemoor_fonts ALL DEPENDS ${SABLEMOOR_FONTS})
add_dependencies(sablemoor_pdf sablemoor_fonts)
