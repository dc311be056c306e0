#include "chat/chat_protocol.h"
