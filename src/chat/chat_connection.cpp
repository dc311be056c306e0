#include "chat/chat_connection.h"
