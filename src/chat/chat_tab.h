#pragma once

#include <QWidget>

class DecoderTab;

// Placeholder page until this tab is built.
class ChatTab : public QWidget {
    Q_OBJECT
public:
    explicit ChatTab(DecoderTab& decoder_tab, QWidget* parent = nullptr);

private:
    DecoderTab& decoder;
};
