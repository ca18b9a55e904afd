// Whether a program may create its QApplication: the environment and Qt's own
// options against a display that is missing, one that does not open, and a
// real one (Xvfb).
#include "platform/display_check.h"
#include "tests/support/xvfb_server.h"

#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets the display variables for one case and puts the old ones back.
class DisplayEnvironment {
public:
    DisplayEnvironment() {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                m_saved[name] = value;
    }
    ~DisplayEnvironment() {
        for (const char* name : kNames) {
            if (m_saved.count(name))
                setenv(name, m_saved[name].c_str(), 1);
            else
                unsetenv(name);
        }
    }
    void Set(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames)
            unsetenv(name);
        for (const auto& [name, value] : values)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::map<std::string, std::string> m_saved;
};

std::string UnusedDisplay() {
    for (int n = 431; n < 1000; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return ":" + std::to_string(n);
    return ":999";
}

std::string Problem(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return DisplayProblem(static_cast<int>(arguments.size()), argv.data());
}

TEST(DisplayCheck, TellsWhatIsMissingOnlyWhereQtWouldAbort) {
    const std::string unused = UnusedDisplay();
    const std::string none =
        "Corvelane needs a display (X11 or Wayland), and none is set; to run it without a "
        "screen, start it under Xvfb: xvfb-run -a build/bin/Corvelane";
    const std::string closed = "Corvelane needs a display and cannot open the display \"" + unused +
                               "\"; to run it without a screen, start it under Xvfb: xvfb-run -a "
                               "build/bin/Corvelane";
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> options;
        std::string problem;
    };
    const Case cases[] = {
        {{}, {}, none},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, {}, none},
        {{{"DISPLAY", unused}}, {}, closed},
        {{}, {"-display", unused}, closed},
        {{{"DISPLAY", unused}}, {"--platform", "offscreen"}, ""},
        // Platforms that need no display, or a list Qt may fall back in.
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
        {{{"QT_QPA_PLATFORM", "minimal"}}, {}, ""},
        {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, {}, ""},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, ""},
        {{}, {"-platform", "offscreen"}, ""},
        // Wayland is Qt's to judge, unless X11 is asked for by name.
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, ""},
        {{{"QT_QPA_PLATFORM", "wayland"}}, {}, ""},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, none},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", unused}}, {}, closed},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, none},
        // An option without its value is not one.
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform"}, ""},
    };
    DisplayEnvironment environment;
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [name, value] : c.environment)
            trace += name + "=" + value + " ";
        for (const std::string& option : c.options)
            trace += option + " ";
        SCOPED_TRACE(trace);
        environment.Set(c.environment);
        std::vector<std::string> arguments{"build/bin/Corvelane"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Problem(arguments), c.problem);
    }

    // The program is named without its folder; the command keeps the path
    // it was started with.
    environment.Set({});
    EXPECT_EQ(Problem({"/opt/corvelane/Keldrune", "/auto"}).substr(0, 26), "Keldrune needs a display (");
    EXPECT_TRUE(Problem({"/opt/corvelane/Keldrune"}).ends_with(": xvfb-run -a /opt/corvelane/Keldrune"));
}

TEST(DisplayCheck, DisplayThatOpensIsFine) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display().isEmpty());
    DisplayEnvironment environment;
    environment.Set({{"DISPLAY", xvfb.display().toStdString()}});
    EXPECT_EQ(Problem({"Brannock", "http://127.0.0.1:9/"}), "");
    environment.Set({{"QT_QPA_PLATFORM", "xcb"}});
    EXPECT_EQ(Problem({"Brannock", "-display", xvfb.display().toStdString()}), "");
}

} // namespace
