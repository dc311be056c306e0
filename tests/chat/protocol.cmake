# The chat's wire format, its connection and the companion server.
kestrun_add_test(chat_protocol_test SOURCES chat_protocol_test.cpp LIBS kestrun_core)
