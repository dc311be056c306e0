// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/chat_controls.h"
#include "support/tab_rig.h"

#include <memory>

class ChatTab;
class CwChatSession;
class FakeChatTransport;

// A chat tab and its CW session on the shared tab rig: the
// keying engine driven by hand (scripted paddle, recording audio output),
// hand-moved clocks (the wall clock drives the chat's decoders), a settings
// store in a temporary file, the English catalogue and a fake connection. The
// chat tab is on show, so the chat's keyer runs. No timer runs: the test
// makes the stream and calls the ticks itself, so every time is exact.
class ChatTabRig : public TabRig {
  public:
    ChatTabRig();
    ~ChatTabRig();

    // Another chat tab on the same engine and store, as a restart would make
    // it, with a fresh id as the main window makes one (handed back through
    // id_out) and a CW session of its own (through session_out); its timers
    // are stopped like the first one's.
    std::unique_ptr<ChatTab> make_tab(FakeChatTransport** transport_out = nullptr,
                                      QString* id_out = nullptr,
                                      CwChatSession** session_out = nullptr);

    // The chat tab's controls, by their object names.
    ChatControls ui() const;

    QString settings_path() const;

    ManualClock& monotonic = keying.clock;
    FakeChatTransport* transport = nullptr;
    // The tab's CW session (owned by the tab): what it keys, hears and decodes.
    CwChatSession* session = nullptr;
    std::unique_ptr<ChatTab> tab;
    // The id the tab sends its messages under.
    QString tab_id;

  private:
    static TabRig::Options options();
};
