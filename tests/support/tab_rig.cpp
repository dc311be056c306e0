// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tab_rig.h"

#include "keying/engine/keying_engine.h"
#include "support/test_environment.h"

namespace {
// Wires the fakes, settings and context that tab fixtures share. Members are built in declaration
// order, which matters here: the temporary folder exists before the store placed in it, the store
// before the settings reference bound to it, and the context last.
std::unique_ptr<QSettings> open_store(const TabRig::Options& options, const QTemporaryDir& dir)
{
    if (options.store_in_temporary_file)
        return std::make_unique<QSettings>(dir.filePath(QStringLiteral("main.ini")),
                                           QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("kestrun"), QStringLiteral("Quorvel"));
}
} // namespace

TabRig::TabRig() : TabRig(Options{}) {}

TabRig::TabRig(const Options& options)
    : keying(options.audio_open), wall(options.wall_start), store(open_store(options, dir)),
      settings(*store), lang(QStringLiteral("en"), source_dir() + QStringLiteral("/languages")),
      platform{keying.paddle, keying.audio, keying.clock, wall}, operator_settings(settings),
      characters(keying.engine), context{settings,      lang,       platform,
                                         keying.engine, characters, operator_settings}
{
    // Done once every member exists, so the engine follows the same operator settings that the
    // context hands to tabs.
    keying.engine.follow(operator_settings);
}

TabRig::~TabRig() = default;

void TabRig::change_settings(const std::function<void(KeyingSettings&)>& change)
{
    // Edits a copy and sets it back whole, so several fields changed by one callback arrive in a
    // single set().
    KeyingSettings changed = operator_settings.current();
    change(changed);
    operator_settings.set(changed);
}
