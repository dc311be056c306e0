// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_tab_rig.h"

#include "chat/chat_protocol.h"
#include "chat/chat_tab.h"
#include "decoder/decoder_tab.h"
#include "support/fake_chat_transport.h"

#include <QTimer>

// Builds a chat tab that is on show over a fake connection. Tab creation sits in make_tab, so a
// test can make further tabs on the same context.
ChatTabRig::ChatTabRig() : base(options())
{
    tab = make_tab(&transport);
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
    tab.reset();
}

std::unique_ptr<ChatTab> ChatTabRig::make_tab(FakeChatTransport** transport_out)
{
    auto fake = std::make_unique<FakeChatTransport>();
    // The raw pointer has to be taken before the move below, which leaves fake empty.
    if (transport_out)
        *transport_out = fake.get();
    auto made = std::make_unique<ChatTab>(context, std::move(fake), chat_protocol::new_client_id());
    made->decoder_timer->stop();
    return made;
}

QString ChatTabRig::settings_path() const
{
    return settings.fileName();
}
