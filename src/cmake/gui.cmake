# vz_gui: Dear ImGui glue (window input, GL drawing of its lists, fonts), PNG pictures.
file(GLOB VZ_GUI_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/gui/*.cpp)
vz_library(vz_gui SOURCES ${VZ_GUI_SOURCES}
  DEPS PkgConfig::IMGUI PkgConfig::EPOXY PkgConfig::FREETYPE PkgConfig::SPNG SDL2::SDL2)
vz_embed(vz_gui vz_font_sans /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
vz_embed(vz_gui vz_font_mono /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
vz_embed(vz_gui vz_window_icon_png ${PROJECT_SOURCE_DIR}/assets/icon.png)
