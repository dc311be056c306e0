// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the conditions dialog, open on the contest preset under the
// program's theme, to conditions-dialog.png (and conditions-dialog_pt.png in
// Portuguese) in the given folder, for the documentation.
#include "common/language_manager.h"
#include "training/conditions_dialog.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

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
        dialog.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        const QString suffix = language == QStringLiteral("en") ? QString() : QStringLiteral("_pt");
        const QString path =
            out + QStringLiteral("/conditions-dialog") + suffix + QStringLiteral(".png");
        if (!dialog.grab().save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
