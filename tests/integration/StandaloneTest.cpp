// The Standalone application as a user starts it: it opens a window with the product's face,
// and closing that window (as a window manager does) quits it cleanly.

#include "editor/Design.h"
#include "support/ScopedTemporaryHome.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Windows may vanish while they are looked at; Xlib would exit the test on the error.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

/** The mapped top-level window called "Driftcoil", or 0. */
Window findWindow (Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // The title is UTF-8 text, which XFetchName does not return.
        XTextProperty name {};
        XWindowAttributes attributes {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            const juce::String title (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (name.value)), name.nitems);
            if (title == "Driftcoil" && XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

juce::Colour pixelAt (Display* display, Window window, int x, int y)
{
    auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff));
}

/** Waits up to the given time for the child to end; its wait status, or -1 if it is still running. */
int waitFor (pid_t child, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50)
    {
        int status = 0;
        if (waitpid (child, &status, WNOHANG) == child)
            return status;
        juce::Thread::sleep (50);
    }
    return -1;
}

/** The X display, with the close protocol's atoms made. A window manager creates them before
    any application starts; JUCE only takes part in a protocol whose atoms exist, and a bare Xvfb
    has none yet. */
Display* openDisplayAsAWindowManagerWould()
{
    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
    {
        XSetErrorHandler (ignoreErrors);
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSync (display, False);
    }
    return display;
}

/** Sends what a window manager sends when the user clicks the close box. */
void askToClose (Display* display, Window window)
{
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &close);
    XFlush (display);
}

/** Starts a program with the test's environment; its pid, or 0. */
pid_t start (const juce::StringArray& command)
{
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back (const_cast<char*> (word.toRawUTF8()));
    argv.push_back (nullptr);
    pid_t child = 0;
    return posix_spawnp (&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child : 0;
}

/** Asks a child to end (SIGTERM, so a JACK server gives its slot back), then ends it if it has
    not within 5 s, and reaps it. */
void endGracefully (pid_t child)
{
    if (child <= 0)
        return;
    kill (child, SIGTERM);
    if (waitFor (child, 5000) == -1)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
}

/** Ends a child that is still running and reaps it. */
void stop (pid_t child)
{
    if (child > 0 && waitpid (child, nullptr, WNOHANG) == 0)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
}

TEST (Standalone, OpensTheFaceAndClosesCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display";

    auto* display = openDisplayAsAWindowManagerWould();
    ASSERT_NE (display, nullptr);

    const juce::String path (DRIFTCOIL_STANDALONE);
    char* const argv[] = { const_cast<char*> (path.toRawUTF8()), nullptr };
    pid_t child = 0;
    ASSERT_EQ (posix_spawn (&child, argv[0], nullptr, nullptr, argv, environ), 0) << path;

    Window window = 0;
    for (int waited = 0; waited < 20000 && window == 0; waited += 100)
    {
        juce::Thread::sleep (100);
        window = findWindow (display);
    }
    if (window == 0)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
        XCloseDisplay (display);
        FAIL() << "no window called Driftcoil appeared";
    }

    // Let the face paint, then compare plain stretches of it with the background picture. The
    // editor fills the bottom of the window, below the application's title bar.
    juce::Thread::sleep (1500);
    XWindowAttributes attributes {};
    ASSERT_NE (XGetWindowAttributes (display, window, &attributes), 0);
    // The editor at its default size, framed by the window's resizable border.
    const int border = (attributes.width - 1018) / 2;
    EXPECT_GE (border, 0);
    EXPECT_LE (border, 8);
    EXPECT_GT (attributes.height, 567 + 2 * border);
    const auto background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    const float scale = 1018.0f / (float) design::width;
    const int top = attributes.height - border - 567;
    for (const auto& [x, y] : { std::pair { 60, 300 }, std::pair { 1750, 300 }, std::pair { 913, 760 }, std::pair { 1100, 250 } })
    {
        const auto shown = pixelAt (display, window, border + (int) ((float) x * scale), top + (int) ((float) y * scale));
        const auto expected = background.getPixelAt (x, y);
        EXPECT_NEAR (shown.getBrightness(), expected.getBrightness(), 0.08f) << x << "," << y;
        EXPECT_NEAR (shown.getHue(), expected.getHue(), 0.08f) << x << "," << y;
    }

    askToClose (display, window);

    const int status = waitFor (child, 5000);
    if (status == -1)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
    XCloseDisplay (display);
    ASSERT_NE (status, -1) << "still running 5 s after its window was closed";
    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

// A first start with a JACK server running: the application plays through JACK with its input
// open (nothing can feed back there), and keeps that choice in its settings.
TEST (Standalone, FirstStartUnderJackPlaysItsInput)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display";
    if (! juce::File ("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "no JACK server installed";

    // A fresh user (no settings yet) and a JACK server of the test's own, by name.
    ScopedTemporaryHome home;
    // One name for every run: JACK keeps a few server slots machine-wide and frees a dead
    // server's slot only for a server of the same name.
    const juce::String server ("driftcoil-test");
    setenv ("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    const auto jack = start ({ "jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256" });
    ASSERT_NE (jack, 0);

    const auto ports = [] {
        juce::ChildProcess lsp;
        return lsp.start (juce::StringArray { "jack_lsp", "-c" }) ? lsp.readAllProcessOutput() : juce::String();
    };
    for (int waited = 0; waited < 10000 && ! ports().contains ("system:capture_1"); waited += 200)
        juce::Thread::sleep (200);
    if (! ports().contains ("system:capture_1"))
    {
        endGracefully (jack);
        unsetenv ("JACK_DEFAULT_SERVER");
        GTEST_SKIP() << "no JACK server could be started here (another of this name running, or every server slot taken)";
    }

    auto* display = openDisplayAsAWindowManagerWould();
    ASSERT_NE (display, nullptr);

    const auto app = start ({ DRIFTCOIL_STANDALONE });
    juce::String connections;
    Window window = 0;
    for (int waited = 0; waited < 20000 && (window == 0 || ! connections.contains ("Driftcoil:in_1")); waited += 200)
    {
        juce::Thread::sleep (200);
        window = findWindow (display);
        connections = ports();
    }
    // Its inputs and outputs are JACK ports, wired to the system's.
    EXPECT_TRUE (connections.contains ("Driftcoil:in_1\n   system:capture_1")) << connections;
    EXPECT_TRUE (connections.contains ("Driftcoil:out_1\n   system:playback_1")) << connections;

    if (window != 0)
        askToClose (display, window);
    const int status = waitFor (app, 5000);
    stop (app);
    endGracefully (jack);
    XCloseDisplay (display);
    unsetenv ("JACK_DEFAULT_SERVER");
    ASSERT_NE (window, 0u) << "no window called Driftcoil appeared";
    EXPECT_NE (status, -1) << "still running 5 s after its window was closed";

    const auto settings = juce::XmlDocument::parse (home.folder.getChildFile (".config/Driftcoil.settings"));
    ASSERT_NE (settings, nullptr);
    const auto* mute = settings->getChildByAttribute ("name", "shouldMuteInput");
    ASSERT_NE (mute, nullptr) << settings->toString();
    EXPECT_EQ (mute->getStringAttribute ("val"), "0") << settings->toString();
}
} // namespace

// Settings the application would crash on (parsed recursively) or parse for half a minute (a
// huge value full of entities) are moved aside, and it starts with its defaults.
TEST (Standalone, StartsWithDefaultsBesideASettingsFileItCannotRead)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display";

    const juce::String deep = "<PROPERTIES>" + juce::String::repeatedString ("<a>", 200000);
    const juce::String entities = "<PROPERTIES><VALUE name=\"x\" val=\""
                                  + juce::String::repeatedString ("&amp;", 800000) + "\"/></PROPERTIES>";
    for (const auto& contents : { deep, entities })
    {
        ScopedTemporaryHome home;
        const auto settings = home.folder.getChildFile (".config/Driftcoil.settings");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.replaceWithText (contents));

        auto* display = openDisplayAsAWindowManagerWould();
        ASSERT_NE (display, nullptr);
        const pid_t child = start ({ DRIFTCOIL_STANDALONE });
        ASSERT_NE (child, 0);
        Window window = 0;
        for (int waited = 0; waited < 20000 && window == 0; waited += 100)
        {
            juce::Thread::sleep (100);
            window = findWindow (display);
        }
        if (window != 0)
            askToClose (display, window);
        const int status = waitFor (child, 5000);
        stop (child);
        XCloseDisplay (display);

        EXPECT_NE (window, 0u) << "no window within 20 s";
        ASSERT_NE (status, -1) << "still running 5 s after its window was closed";
        ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0);
        EXPECT_EQ (settings.getSiblingFile ("Driftcoil.settings.unreadable").loadFileAsString(), contents);
        EXPECT_NE (juce::XmlDocument::parse (settings), nullptr); // written afresh
    }
}
