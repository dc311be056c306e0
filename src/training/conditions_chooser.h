// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class LanguageManager;
class QComboBox;
class QPushButton;
class TrainingSettings;

// The listening conditions' row of an exercise tab: "Conditions", the
// presets to choose from, and a button that opens the conditions dialog
// where every value is set. What is chosen goes straight to the shared
// training settings, so the chooser of the other exercise shows it at once;
// it shows what the settings hold whenever they change, wherever that came from.
class ConditionsChooser : public QWidget {
    Q_OBJECT
  public:
    ConditionsChooser(TrainingSettings& training, LanguageManager& lang, QWidget* parent = nullptr);

    // Opens the conditions dialog on what is chosen now (not modal to the
    // program: the dialog is modal to its window and closes itself).
    void open_dialog();

  protected:
    // Ctrl+Tab on the preset list moves to the next tab, as it does
    // everywhere else in the window: a combo box would take it as a letter
    // to search its items for.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void show_stored();

    TrainingSettings& training;
    LanguageManager& lang;
    QComboBox* preset_combo = nullptr;
    QPushButton* adjust_button = nullptr;
};
