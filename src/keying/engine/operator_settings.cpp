// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/engine/operator_settings.h"

#include "common/stored_setting.h"

#include <QSettings>

#include <algorithm>

namespace {
// Holds one set of keying settings between the store and its listeners. load() reads each key and
// passes the result through set(), which clamps it, drops it when nothing differs and otherwise
// emits changed(). save() writes the current values back, so an edit outlives the program only
// once that is called.
QString flag_text(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

OperatorSettings::OperatorSettings(QSettings& main_store, QObject* parent)
    : QObject(parent), store(main_store)
{
    // Any changed() emitted here comes before a listener can connect, so the first values have to
    // be fetched with current().
    load();
}

KeyingSettings OperatorSettings::clamped(KeyingSettings settings)
{
    settings.wpm = std::clamp(settings.wpm, WPM_MIN, WPM_MAX);
    settings.frequency = std::clamp(settings.frequency, FREQ_MIN, FREQ_MAX);
    settings.volume = std::clamp(settings.volume, VOL_MIN, VOL_MAX);
    // The lower end is 0 rather than WPM_MIN so that "off" survives: 3 passes as it is, while 60
    // becomes 50.
    settings.effective_wpm = std::clamp(settings.effective_wpm, 0, WPM_MAX);
    return settings;
}

void OperatorSettings::set(const KeyingSettings& changed_settings)
{
    const KeyingSettings next = clamped(changed_settings);
    // Compared after clamping: with wpm at 50, a request for 60 is no change and emits nothing.
    if (next == settings)
        return;
    // Stored before the signal, so a slot that calls current() sees the new values.
    settings = next;
    emit changed(settings);
}

void OperatorSettings::load()
{
    KeyingSettings stored;
    stored.wpm = StoredSetting::whole_number(store, QStringLiteral("wpm"), WPM_DEFAULT);
    stored.frequency =
        StoredSetting::whole_number(store, QStringLiteral("frequency"), FREQ_DEFAULT);
    stored.volume = StoredSetting::whole_number(store, QStringLiteral("volume"), VOL_DEFAULT);
    stored.iambic = StoredSetting::flag(store, QStringLiteral("iambic"));
    stored.keyer_mode =
        keyer_modes::from_name(store.value(QStringLiteral("keyer_mode")).toString());
    stored.adaptive_lock = StoredSetting::flag(store, QStringLiteral("adaptive_lock"));
    stored.effective_wpm = StoredSetting::whole_number(store, QStringLiteral("effective_wpm"), 0);
    stored.soft_edges = StoredSetting::flag(store, QStringLiteral("soft_edges"));
    set(stored);
}

void OperatorSettings::save()
{
    store.setValue(QStringLiteral("wpm"), settings.wpm);
    store.setValue(QStringLiteral("frequency"), settings.frequency);
    store.setValue(QStringLiteral("volume"), settings.volume);
    store.setValue(QStringLiteral("iambic"), flag_text(settings.iambic));
    store.setValue(QStringLiteral("keyer_mode"), keyer_modes::name(settings.keyer_mode));
    store.setValue(QStringLiteral("adaptive_lock"), flag_text(settings.adaptive_lock));
    store.setValue(QStringLiteral("effective_wpm"), settings.effective_wpm);
    store.setValue(QStringLiteral("soft_edges"), flag_text(settings.soft_edges));
    store.sync();
}
