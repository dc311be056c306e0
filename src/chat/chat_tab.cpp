#include "chat/chat_tab.h"

ChatTab::ChatTab(DecoderTab& decoder_tab, QWidget* parent) : QWidget(parent), decoder(decoder_tab) {}
