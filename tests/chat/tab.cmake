# SPDX-License-Identifier: GPL-3.0-or-later
# The chat tab's tests run it on the shared tab rig (a decoder tab made of
# fakes), with a fake connection in place of the network thread.
add_library(kestrun_chat_tab_support STATIC
    ${PROJECT_SOURCE_DIR}/tests/support/fake_chat_transport.h
    ${PROJECT_SOURCE_DIR}/tests/support/fake_chat_transport.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/chat_tab_rig.h
    ${PROJECT_SOURCE_DIR}/tests/support/chat_tab_rig.cpp)
target_link_libraries(kestrun_chat_tab_support PUBLIC kestrun_tab_rig kestrun_build_options)
kestrun_precompile(kestrun_chat_tab_support WIDGETS)

kestrun_add_test(cw_line_decoder_test SOURCES cw_line_decoder_test.cpp LIBS kestrun_core)
kestrun_add_test(chat_keyer_test SOURCES chat_keyer_test.cpp LIBS kestrun_chat_tab_support)
kestrun_add_test(chat_tab_test SOURCES chat_tab_test.cpp LIBS kestrun_chat_tab_support)
kestrun_add_test(chat_tab_decoder_test SOURCES chat_tab_decoder_test.cpp
    LIBS kestrun_chat_tab_support)

# The fake connection the tab's tests use keeps the real one's rules.
kestrun_add_test(chat_transport_contract_test SOURCES chat_transport_contract_test.cpp
    LIBS kestrun_chat_tab_support kestrun_chat_net_test_support LABELS threads)

# The chat's CW without its tab.
kestrun_add_test(cw_chat_session_test SOURCES cw_chat_session_test.cpp LIBS kestrun_tab_rig)
