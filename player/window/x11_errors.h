#pragma once

namespace player {

// SDL wakes a waiting event loop by sending an X event to its window over a second connection;
// one sent just before the window closes comes back as BadWindow, which Xlib's default handler
// would turn into exit(1), also while SDL closes its connections. Lets such errors pass and hands
// every other to that handler.
void tolerate_wakeups_to_closed_windows();

} // namespace player
