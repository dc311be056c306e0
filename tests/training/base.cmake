# SPDX-License-Identifier: GPL-3.0-or-later
# The training exercises' shared parts: character set, Morse playback, spoken
# clips and the selection panel.
kestrun_add_test(training_morse_test SOURCES training_morse_test.cpp)
kestrun_add_test(exercise_sound_test SOURCES exercise_sound_test.cpp)
# The Koch course and Farnsworth spacing.
kestrun_add_test(koch_course_test SOURCES koch_course_test.cpp)
kestrun_add_test(farnsworth_test SOURCES farnsworth_test.cpp)
kestrun_add_test(paddle_gestures_test SOURCES paddle_gestures_test.cpp)
kestrun_add_test(keying_game_test SOURCES keying_game_test.cpp)
# Ten PARIS through the real mixer and SDL's disk driver: the speed from the sound.
kestrun_add_test(farnsworth_sound_test SOURCES farnsworth_sound_test.cpp LIBS kestrun_io
    LABELS threads)
kestrun_add_test(clip_player_test SOURCES clip_player_test.cpp)
kestrun_add_test(selection_panel_test SOURCES selection_panel_test.cpp LIBS kestrun_widgets)
# The listening conditions: presets, their store, the chooser and its dialog.
kestrun_add_test(conditions_settings_test SOURCES conditions_settings_test.cpp)
kestrun_add_test(conditions_chooser_test SOURCES conditions_chooser_test.cpp LIBS kestrun_widgets)
# Not a test: draws the conditions dialog for docs/ (conditions_dialog_picture <folder>).
add_executable(conditions_dialog_picture conditions_dialog_picture.cpp)
target_link_libraries(conditions_dialog_picture PRIVATE kestrun_widgets kestrun_build_options)
target_compile_definitions(conditions_dialog_picture PRIVATE
    KESTRUN_LANGUAGES="${PROJECT_SOURCE_DIR}/languages")
set_target_properties(conditions_dialog_picture PROPERTIES EXCLUDE_FROM_ALL TRUE)
# Plays shipped clips through SDL's disk driver: real decoding, real mixing.
kestrun_add_test(clip_sound_test SOURCES clip_sound_test.cpp LIBS kestrun_io PkgConfig::SDL2MIXER)
