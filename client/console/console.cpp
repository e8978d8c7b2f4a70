#include "client/console/console.h"

namespace qm::client {

Console new_console(int32_t clock)
{
    Console console;
    Channel channel;
    channel.name = "Default";
    channel.kind = channel_kind::Default {};
    console.channels.push_back(std::move(channel));
    console.auto_select_after = clock + 50;
    return console;
}

const Channel* channel_by_tab(const Console& console, uint32_t tab_id)
{
    for (const Channel& channel : console.channels)
        if (channel.tab_id == tab_id)
            return &channel;
    return nullptr;
}

const Channel& current_channel(const Console& console)
{
    if (const Channel* channel = channel_by_tab(console, console.current))
        return *channel;
    return console.channels.front();
}

} // namespace qm::client
