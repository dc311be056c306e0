// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/conditions_chooser.h"

#include "common/language_manager.h"
#include "training/conditions_dialog.h"
#include "training/training_settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

// Shows the stored preset in a combo box and passes the user's choices to the shared
// ConditionsSettings, either directly or through the dialog. Whatever the settings then hold comes
// back through conditions_changed to show_stored, so the combo box follows the settings and keeps
// no choice of its own. Presets are identified by the key in each entry's item data, not by
// position. The list has to be filled before show_stored can find an entry in it.
ConditionsChooser::ConditionsChooser(TrainingSettings& shared, LanguageManager& language,
                                     QWidget* parent)
    : QWidget(parent), training(shared), lang(language)
{
    setObjectName(QStringLiteral("conditionsChooser"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(lang.get(QStringLiteral("conditions")));
    label->setObjectName(QStringLiteral("conditionsLabel"));
    preset_combo = new QComboBox;
    preset_combo->setObjectName(QStringLiteral("conditionsPreset"));
    for (ConditionsPresets::Preset preset : ConditionsPresets::all())
        preset_combo->addItem(lang.get(ConditionsPresets::text_key(preset)),
                              ConditionsPresets::key(preset));
    label->setBuddy(preset_combo);
    adjust_button = new QPushButton(lang.get(QStringLiteral("conditions_adjust")));
    adjust_button->setObjectName(QStringLiteral("conditionsAdjust"));
    row->addWidget(label);
    row->addWidget(preset_combo, 1);
    row->addWidget(adjust_button);
    show_stored();

    connect(preset_combo, &QComboBox::activated, this, [this](int index) {
        const auto chosen = ConditionsPresets::from_key(preset_combo->itemData(index).toString());
        if (chosen)
            training.conditions().set_preset(*chosen);
    });
    connect(adjust_button, &QPushButton::clicked, this, &ConditionsChooser::open_dialog);
    preset_combo->installEventFilter(this);
    connect(&training.conditions(), &ConditionsSettings::conditions_changed, this,
            &ConditionsChooser::show_stored);
}

void ConditionsChooser::show_stored()
{
    // Keeps the combo box silent while it is only being brought in line with the settings.
    const QSignalBlocker quiet(preset_combo);
    preset_combo->setCurrentIndex(
        preset_combo->findData(ConditionsPresets::key(training.conditions().preset())));
}

void ConditionsChooser::open_dialog()
{
    ConditionsSettings& settings = training.conditions();
    auto* dialog = new ConditionsDialog(lang, settings.preset(), settings.custom(), this);
    // open() returns at once, so the dialog has to outlive this method; it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [dialog, &settings] {
        // Custom is stored with its values, any other preset by its name alone. Cancel stores
        // nothing.
        if (dialog->preset() == ConditionsPresets::Preset::Custom)
            settings.set_custom(dialog->conditions());
        else
            settings.set_preset(dialog->preset());
    });
    dialog->open();
}

bool ConditionsChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == preset_combo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Without a parent to send to, the key stays with the combo box.
        if (tab && key->modifiers().testFlag(Qt::ControlModifier) && parentWidget()) {
            // Handed up from the chooser's parent, as an event the combo box
            // ignored would be: the tab widget above takes it.
            QCoreApplication::sendEvent(parentWidget(), event);
            // Stops the event here, so the combo box never sees the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
