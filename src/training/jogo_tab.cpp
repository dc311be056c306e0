#include "training/jogo_tab.h"

JogoTab::JogoTab(DecoderTab& decoder_tab, QWidget* parent) : QWidget(parent), decoder(decoder_tab) {}
