// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/chat_tab_rig.h"

#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "chat/cw_chat_session.h"
#include "support/fake_chat_transport.h"

#include <QTimer>

// Builds a chat tab on the shared rig and keeps raw pointers to the connection and CW session that
// the tab owns. make_tab() serves both for the first tab and for later ones, all on the same
// engine, store and wall clock. The first tab must exist before the connection goes online and the
// tab is shown.
ChatTabRig::ChatTabRig() : TabRig(options())
{
    tab = make_tab(&transport, &tab_id, &session);
    // Online, as a tab mostly is: the connection sends only then.
    transport->come_online();
    tab->set_shown(true);
}

TabRig::Options ChatTabRig::options()
{
    TabRig::Options options;
    options.store_in_temporary_file = true;
    options.wall_start = 1000.0;
    return options;
}

ChatTabRig::~ChatTabRig()
{
    // Destroyed while the base's engine, settings and clock, which its session was built on, still
    // exist.
    tab.reset();
}

std::unique_ptr<ChatTab> ChatTabRig::make_tab(FakeChatTransport** transport_out, QString* id_out,
                                              CwChatSession** session_out)
{
    auto fake = std::make_unique<FakeChatTransport>();
    // Taken before the move below; valid only while the new tab lives.
    if (transport_out)
        *transport_out = fake.get();
    const QString id = chat_protocol::new_client_id();
    if (id_out)
        *id_out = id;
    auto cw = std::make_unique<CwChatSession>(keying.engine, characters, operator_settings, wall);
    if (session_out)
        *session_out = cw.get();
    auto made = std::make_unique<ChatTab>(context, std::move(fake), std::move(cw), id);
    ChatControls(*made).decoder_timer->stop();
    return made;
}

ChatControls ChatTabRig::ui() const
{
    return ChatControls(*tab);
}

QString ChatTabRig::settings_path() const
{
    return settings.fileName();
}
