// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme.h"

// Builds the program's look as plain style sheet text, with no state and no input, so each call
// gives the same string. One function returns the whole window's sheet; the two others deal with
// the big exercise character, one giving bare declarations and the other wrapping those same
// declarations in a selector. Size and colour of that character are therefore changed in one
// place.
QString Theme::style_sheet()
{
    // Among rules of equal weight the later one wins, so the order matters. A button held down
    // under the mouse matches both :hover and :pressed, and gets #1E55B8 only because :pressed
    // comes last. Likewise the general QWidget rule stands before the QTextEdit rule, which raises
    // the font from 14px to 18px.
    return QStringLiteral(R"(
QMainWindow { background-color: #101418; }
QDialog { background-color: #171D23; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QWidget { color: #E8E8E8; font-family: Arial; font-size: 14px; }
QTabWidget::pane { border: none; background-color: #101418; }
QTabBar::tab { background-color: #1B222A; color: #D8D8D8; padding: 10px 22px; margin-right: 2px; font-size: 14px; min-height: 20px; }
QTabBar::tab:selected { background-color: #2D6CDF; color: white; font-weight: bold; }
QGroupBox { border: 1px solid #2F3B45; border-radius: 8px; margin-top: 12px; padding: 10px; background-color: #171D23; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 6px; }
QTextEdit { background-color: #0B0F13; border: 1px solid #2F3B45; border-radius: 6px; padding: 8px; font-size: 18px; color: #F0F0F0; }
QPushButton { background-color: #2D6CDF; color: white; border: none; padding: 8px 14px; border-radius: 6px; font-weight: bold; }
QPushButton:hover { background-color: #3E7EF0; }
QPushButton:pressed { background-color: #1E55B8; }
QLabel#dialValue { font-size: 20px; font-weight: bold; color: #FFD166; }
QLabel#bufferLabel { font-size: 34px; font-weight: bold; color: #FFD166; padding: 12px; background-color: #0B0F13; border: 1px solid #2F3B45; border-radius: 6px; }
QStatusBar { background-color: #171D23; color: #E8E8E8; }
QComboBox#languageCombo { background-color: #B88A1E; color: #101418; border-radius: 6px; padding: 2px 8px; }
QComboBox#languageCombo QAbstractItemView { background-color: #B88A1E; color: #101418; selection-background-color: #B88A1E; selection-color: #101418; }
QComboBox { background-color: #1E4F8A; color: white; border-radius: 6px; padding: 2px 8px; }
QComboBox QAbstractItemView { background-color: #1E4F8A; color: white; selection-background-color: #2D6CDF; selection-color: white; }
QLineEdit { background-color: #1B222A; color: white; border: 1px solid #2F3B45; border-radius: 6px; padding: 5px 8px; }
QSpinBox, QDoubleSpinBox { background-color: #1B222A; color: white; border: 1px solid #2F3B45; border-radius: 6px; padding: 3px 6px; }
QSpinBox:disabled, QDoubleSpinBox:disabled { background-color: #141A20; color: #8A97A4; }
QLabel { padding-left: 5px; padding-right: 5px; }
)");
}

QString Theme::big_character_style()
{
    // There is no selector or brace here: a widget accepts such bare declarations as its own
    // sheet, and the caller below can put them inside a rule.
    return QStringLiteral("font-size: 120px; font-weight: bold; color: #FFD166;");
}

QString Theme::exercise_style_sheet()
{
    // The result is "QLabel#bigChar { font-size: 120px; ... }". The selector keeps the 120px from
    // spreading to the other labels under the widget that gets this sheet.
    return QStringLiteral("QLabel#bigChar { ") + big_character_style() + QStringLiteral(" }");
}
