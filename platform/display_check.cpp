#include "platform/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool IsSet(const char* value) {
    return value && *value;
}

// The value of Qt's own option "-platform"/"-display" (one or two dashes,
// the value in the next argument), which wins over the environment.
const char* OptionValue(int argc, char** argv, std::string_view name) {
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--"))
            arg.remove_prefix(1);
        if (arg.size() == name.size() + 1 && arg[0] == '-' && arg.substr(1) == name)
            return argv[i + 1];
    }
    return nullptr;
}

// Whether the X11 display `name` (DISPLAY when null) accepts a connection,
// tried the way Qt's xcb plugin will try it.
bool X11DisplayOpens(const char* name) {
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    const bool opens = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opens;
}

// The first plugin of a list such as "wayland;xcb" or "vnc:size=800x600".
std::string_view FirstPlugin(std::string_view platforms) {
    platforms = platforms.substr(0, platforms.find(';'));
    return platforms.substr(0, platforms.find(':'));
}

} // namespace

std::string DisplayProblem(int argc, char** argv) {
    const char* platform = OptionValue(argc, argv, "platform");
    if (!IsSet(platform))
        platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = OptionValue(argc, argv, "display");
    if (!IsSet(display))
        display = std::getenv("DISPLAY");

    if (IsSet(platform)) {
        // Another plugin, or a list that may fall back to one: Qt's to judge.
        if (FirstPlugin(platform) != "xcb" || std::strchr(platform, ';'))
            return {};
    } else if (IsSet(std::getenv("WAYLAND_DISPLAY"))) {
        return {};
    }

    const std::string program = argc > 0 && IsSet(argv[0]) ? argv[0] : "this program";
    std::string_view name = program;
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string line(name);
    if (!IsSet(display))
        line += " needs a display (X11 or Wayland), and none is set";
    else if (!X11DisplayOpens(display))
        line += " needs a display and cannot open the display \"" + std::string(display) + "\"";
    else
        return {};
    line += "; to run it without a screen, start it under Xvfb: xvfb-run -a " + program;
    return line;
}
