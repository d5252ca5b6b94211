# vz_audio: the synthesiser, its shared block with the frame step, the six built-in recorded
# sounds (made by tools/sound_clips/make_clips.py), the audio output and the WAV file of
# recordings.
file(GLOB VZ_AUDIO_SOURCES CONFIGURE_DEPENDS ${VZ_SRC}/audio/*.cpp)
vz_library(vz_audio SOURCES ${VZ_AUDIO_SOURCES} DEPS SDL2::SDL2)
set(VZ_SOUND_CLIPS jet_idle jet_power reheat_low reheat_high reheat_light jet_cabin)
set(i 0)
foreach(clip ${VZ_SOUND_CLIPS})
  vz_embed(vz_audio vz_sound_clip${i} ${PROJECT_SOURCE_DIR}/data/sound/${clip}.wav)
  math(EXPR i "${i} + 1")
endforeach()
