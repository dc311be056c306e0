// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the conditions dialog, open on the contest preset under the
// program's theme, to conditions-dialog.png (and conditions-dialog_pt.png in
// Portuguese) in the given folder, for the documentation; and the chooser's
// row, as wide as the selection panel's column, to conditions-chooser.png
// (and _pt).
#include "common/language_manager.h"
#include "training/conditions_chooser.h"
#include "training/conditions_dialog.h"
#include "training/training_settings.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

namespace {

bool save(QWidget& widget, const QString& path)
{
    widget.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    if (widget.grab().save(path))
        return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);
    int failures = 0;
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("pt")}) {
        LanguageManager lang(language, QStringLiteral(KESTRUN_LANGUAGES));
        ConditionsDialog dialog(lang, ConditionsPresets::Preset::Contest, BandConditions());
        // The window's sheet reaches its dialogs; one on its own sets it itself.
        dialog.setStyleSheet(Theme::style_sheet());
        const QString suffix = language == QStringLiteral("en") ? QString() : QStringLiteral("_pt");
        if (!save(dialog,
                  out + QStringLiteral("/conditions-dialog") + suffix + QStringLiteral(".png")))
            ++failures;
    }
    // The selection panel's column is 430 px wide, less its frame and margins.
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("training.ini")), QSettings::IniFormat);
    TrainingSettings training(store);
    training.conditions().set_preset(ConditionsPresets::Preset::Static);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("pt")}) {
        LanguageManager lang(language, QStringLiteral(KESTRUN_LANGUAGES));
        QWidget column;
        column.setObjectName(QStringLiteral("column"));
        column.setStyleSheet(Theme::style_sheet() +
                             QStringLiteral("QWidget#column { background-color: #171D23; }"));
        column.setFixedWidth(390);
        auto* layout = new QVBoxLayout(&column);
        layout->addWidget(new ConditionsChooser(training, lang));
        const QString suffix = language == QStringLiteral("en") ? QString() : QStringLiteral("_pt");
        if (!save(column,
                  out + QStringLiteral("/conditions-chooser") + suffix + QStringLiteral(".png")))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
