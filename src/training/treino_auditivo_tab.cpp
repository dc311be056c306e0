#include "training/treino_auditivo_tab.h"

TreinoAuditivoTab::TreinoAuditivoTab(DecoderTab& decoder_tab, QWidget* parent) : QWidget(parent), decoder(decoder_tab) {}
void TreinoAuditivoTab::update_input(int, int) {}
