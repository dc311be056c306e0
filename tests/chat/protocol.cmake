# SPDX-License-Identifier: GPL-3.0-or-later
# The chat's wire format, its connection and the companion server.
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

kestrun_add_test(server_protocol_test SOURCES server_protocol_test.cpp
    LIBS kestrun_chat_server kestrun_chat_net_test_support)

# Instances joined in one process through a memory link.
kestrun_add_test(cluster_server_test SOURCES cluster_server_test.cpp memory_link.h
    LIBS kestrun_chat_server kestrun_chat_net_test_support)

# Two instances of the real server program joined through a three-node NATS
# cluster (nats-server), killed in parts.
kestrun_add_test(chat_cluster_test SOURCES chat_cluster_test.cpp
    LIBS kestrun_io kestrun_chat_net_test_support LABELS threads end_to_end TIMEOUT 180)
add_dependencies(chat_cluster_test kestrun-chat-server)
target_compile_definitions(chat_cluster_test PRIVATE
    CHAT_SERVER="$<TARGET_FILE:kestrun-chat-server>")
kestrun_add_test(dead_link_logic_test SOURCES dead_link_logic_test.cpp LIBS kestrun_core)
kestrun_add_test(cw_playout_test SOURCES cw_playout_test.cpp LIBS kestrun_core)

# Its defences: limits per address and on handshakes, half-closed
# connections, a client that never reads.
kestrun_add_test(server_limits_test SOURCES server_limits_test.cpp
    LIBS kestrun_chat_server kestrun_chat_net_test_support)

# The real server program under floods of idle connections and a crowd
# sending the largest frames at the rate limit.
kestrun_add_test(server_flood_test SOURCES server_flood_test.cpp
    LIBS kestrun_chat_net_test_support LABELS end_to_end TIMEOUT 240)
add_dependencies(server_flood_test kestrun-chat-server)
target_compile_definitions(server_flood_test PRIVATE
    CHAT_SERVER_PROGRAM="$<TARGET_FILE:kestrun-chat-server>")
