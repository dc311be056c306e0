# SPDX-License-Identifier: GPL-3.0-or-later
# The chat's wire format and its connection; the support for the server's tests.
kestrun_add_test(chat_protocol_test SOURCES chat_protocol_test.cpp LIBS kestrun_core)

# A bare wss:// peer and certificates made by scripts/make_cert.sh.
add_library(kestrun_chat_net_test_support STATIC
    chat_test_peer.h chat_test_peer.cpp raw_chat_client.h raw_chat_client.cpp
    test_certificate.h test_certificate.cpp local_chat_cluster.h local_chat_cluster.cpp
    wire_chat_client.h wire_chat_client.cpp server_load.h server_load.cpp)
target_include_directories(kestrun_chat_net_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kestrun_chat_net_test_support PUBLIC kestrun_test_support
    kestrun_local_ports kestrun_chat_server Qt6::Network Qt6::WebSockets kestrun_build_options)
kestrun_precompile(kestrun_chat_net_test_support)

kestrun_add_test(chat_connection_test SOURCES chat_connection_test.cpp
    LIBS kestrun_io kestrun_chat_server kestrun_chat_net_test_support LABELS threads)
# One case kills and restarts the real server program.
add_dependencies(chat_connection_test kestrun-chat-server)

kestrun_add_test(dead_link_logic_test SOURCES dead_link_logic_test.cpp LIBS kestrun_core)
kestrun_add_test(cw_playout_test SOURCES cw_playout_test.cpp LIBS kestrun_core)
