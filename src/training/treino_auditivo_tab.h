#pragma once

#include <QWidget>

class DecoderTab;

// Placeholder page until this tab is built.
class TreinoAuditivoTab : public QWidget {
    Q_OBJECT
public:
    explicit TreinoAuditivoTab(DecoderTab& decoder_tab, QWidget* parent = nullptr);
    void update_input(int dot, int dash);

private:
    DecoderTab& decoder;
};
