# The two exercise tabs and the pieces they are built from.
kestrun_add_test(item_draw_test SOURCES item_draw_test.cpp)
kestrun_add_test(playback_threads_test SOURCES playback_threads_test.cpp)
kestrun_add_test(treino_auditivo_tab_test SOURCES treino_auditivo_tab_test.cpp tab_fixture.h
    LIBS kestrun_widgets)
kestrun_add_test(jogo_tab_test SOURCES jogo_tab_test.cpp tab_fixture.h LIBS kestrun_widgets)
kestrun_add_test(exercise_tabs_window_test SOURCES exercise_tabs_window_test.cpp
    LIBS kestrun_widgets)

# Qt itself is not built with ThreadSanitizer, so the synchronisation inside it
# (QtTest's watchdog thread) is invisible to it; these tests run with the
# suppressions for that alone.
foreach(test playback_threads_test treino_auditivo_tab_test jogo_tab_test
        exercise_tabs_window_test)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/qt_tsan.supp")
endforeach()
