# SPDX-License-Identifier: GPL-3.0-or-later
# The two exercise tabs and the pieces they are built from.
kestrun_add_test(item_draw_test SOURCES item_draw_test.cpp)
kestrun_add_test(treino_auditivo_tab_test SOURCES treino_auditivo_tab_test.cpp tab_fixture.h
    LIBS kestrun_tab_rig LABELS threads)
kestrun_add_test(jogo_tab_test SOURCES jogo_tab_test.cpp tab_fixture.h LIBS kestrun_tab_rig
    LABELS threads)
kestrun_add_test(exercise_tabs_window_test SOURCES exercise_tabs_window_test.cpp
    LIBS kestrun_widgets LABELS threads)
kestrun_add_test(exercise_progress_test SOURCES exercise_progress_test.cpp tab_fixture.h
    LIBS kestrun_tab_rig LABELS threads)
