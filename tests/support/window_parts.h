// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_tab.h"
#include "decoder/decoder_tab.h"
#include "progress/progress_tab.h"
#include "support/widget_lookup.h"
#include "training/jogo_tab.h"
#include "training/treino_auditivo_tab.h"
#include "ui/elided_label.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

// The main window's tabs and status bar, found as a test or a driver of the
// real program sees them: the tabs by their class (null while a tab's page is
// not built yet), the rest by object name. Asked afresh on each call, so a
// test can wait for a page to be built.
class WindowParts {
  public:
    explicit WindowParts(const QMainWindow& window) : main_window(window) {}

    QTabWidget* tabs() const { return find_named<QTabWidget>(main_window, "mainTabs"); }
    DecoderTab* decoder_tab() const { return main_window.findChild<DecoderTab*>(); }
    TreinoAuditivoTab* auditivo_tab() const { return main_window.findChild<TreinoAuditivoTab*>(); }
    JogoTab* jogo_tab() const { return main_window.findChild<JogoTab*>(); }
    ChatTab* chat_tab() const { return main_window.findChild<ChatTab*>(); }
    ProgressTab* progress_tab() const { return main_window.findChild<ProgressTab*>(); }
    QLabel* hid_label() const { return find_named<QLabel>(main_window, "paddleStatus"); }
    QLabel* audio_label() const { return find_named<QLabel>(main_window, "audioStatus"); }
    QLabel* dot_label() const { return find_named<QLabel>(main_window, "dotStatus"); }
    QLabel* dash_label() const { return find_named<QLabel>(main_window, "dashStatus"); }
    // The statistics' news (off, or an answer not stored), cut to its room.
    ElidedLabel* statistics_label() const
    {
        return find_named<ElidedLabel>(main_window, "statisticsStatus");
    }
    QComboBox* language_combo() const
    {
        return find_named<QComboBox>(main_window, "languageCombo");
    }
    QPushButton* about_button() const
    {
        return find_named<QPushButton>(main_window, "aboutButton");
    }

  private:
    const QMainWindow& main_window;
};
