#pragma once
// The pixels of a window on an X server, read by the test program itself:
// a window test looks at its window many times a second while it waits,
// and a screenshot program started for every look (ImageMagick's import,
// with a PNG written and decoded) takes most of a second on a busy machine.
// Apart from the header Xlib's macros stay in the one source, away from the
// units it is compiled with.

#include "content/format/pictures.h"

#include <string>

namespace qm::client::testing {

// The whole window `window` of the display `display` (":93") as RGBA, alpha
// 255; an empty picture when the display or the window is not there.
content::Picture capture_x11_window(const std::string& display, unsigned long window);

} // namespace qm::client::testing
