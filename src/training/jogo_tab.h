#pragma once

#include <QWidget>

class DecoderTab;

// Placeholder page until this tab is built.
class JogoTab : public QWidget {
    Q_OBJECT
public:
    explicit JogoTab(DecoderTab& decoder_tab, QWidget* parent = nullptr);

private:
    DecoderTab& decoder;
};
