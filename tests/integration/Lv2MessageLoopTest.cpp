// The built LV2 loaded as a bare host loads it (dlopen, the descriptors, the features JUCE's
// wrapper asks for), so that every thread in the process besides the test's own is the
// plug-in's: how often they wake while the plug-in idles is then the plug-in's alone.

#include "lv2wrapper/Lv2MessageLoop.h"
#include "support/ProcessProbe.h"
#include "support/ScopedTemporaryHome.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <iostream>
#include <map>
#include <string>

namespace
{
/** A host's URID map. */
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                           {
                               auto& known = static_cast<UridMap*> (handle)->ids;
                               return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                           } };
};

struct Lv2Window : ::testing::Test
{
    ScopedTemporaryHome home;
    void* library = nullptr;
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    UridMap map;
    const int32_t maxBlock = 512;
    LV2_Options_Option options[2] {};

    void SetUp() override
    {
        const auto binary = juce::File (DRIFTCOIL_TEST_LV2_BUNDLE).getChildFile ("libDriftcoil.so");
        library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        const auto pluginDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        const auto uiDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_TRUE (pluginDescriptor != nullptr && uiDescriptor != nullptr);
        plugin = pluginDescriptor (0);
        ui = uiDescriptor (0);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map.feature.map (map.feature.handle, LV2_BUF_SIZE__maxBlockLength),
                       sizeof (int32_t), map.feature.map (map.feature.handle, LV2_ATOM__Int), &maxBlock };
    }

    void TearDown() override
    {
        if (library != nullptr)
            dlclose (library);
    }

    LV2_Handle instantiate()
    {
        const LV2_Feature mapFeature { LV2_URID__map, &map.feature }, bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr },
            optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* features[] { &mapFeature, &bounded, &optionsFeature, nullptr };
        return plugin->instantiate (plugin, 48000.0, DRIFTCOIL_TEST_LV2_BUNDLE, features);
    }

    /** The plug-in's window inside `parent`, as a host embeds it. */
    LV2UI_Handle openWindow (LV2_Handle instance, unsigned long parent, LV2UI_Widget& widget)
    {
        const LV2_Feature mapFeature { LV2_URID__map, &map.feature }, access { LV2_INSTANCE_ACCESS_URI, instance },
            parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature* features[] { &mapFeature, &access, &parentFeature, nullptr };
        return ui->instantiate (ui, DRIFTCOIL_TEST_LV2_URI, DRIFTCOIL_TEST_LV2_BUNDLE, [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                nullptr, &widget, features);
    }

    /** Wake-ups of the process's threads (or those of one name) over `ms` of idling. */
    static long long wakeupsOver (const juce::String& name = {}, int ms = 500)
    {
        const auto before = processProbe::wakeups (name);
        juce::Thread::sleep (ms);
        return processProbe::wakeups (name) - before;
    }

    /** The plug-in idles: its messages run on a thread of ours that sleeps until one comes. */
    static void expectSleeping (const char* when)
    {
        EXPECT_EQ (processProbe::threadsNamedOnceSettled (Lv2MessageLoop::threadName, 1), 1) << when;
        // What the change left in flight runs first (a closed window's last events and
        // repaints, which sanitised builds take seconds over): three quiet tenths of a second
        // in a row, within ten seconds.
        for (int i = 0, quiet = 0; i < 100 && quiet < 3; ++i)
            quiet = wakeupsOver (Lv2MessageLoop::threadName, 100) < 3 ? quiet + 1 : 0;
        const auto own = wakeupsOver (Lv2MessageLoop::threadName), all = wakeupsOver();
        std::cout << when << ": the message thread woke " << own << " times in 0.5 s, all threads " << all << "\n";
        // JUCE's own message thread for plug-ins looks for work every millisecond: 500 times.
        EXPECT_LT (own, 25) << when;
        EXPECT_LT (all, 100) << when;
    }
};
} // namespace

TEST_F (Lv2Window, AnIdleInstanceSleepsUntilAMessageComesAndItsWindowStillOpensAndCloses)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs an X display";
    // The plug-in looks the window manager's atoms up, once, without making them: on a display
    // with no window manager they would be missing, and setting a window's protocols fails.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);

    auto* instance = instantiate();
    ASSERT_NE (instance, nullptr);
    plugin->activate (instance);
    expectSleeping ("made");

    // A second instance shares the thread.
    auto* second = instantiate();
    ASSERT_NE (second, nullptr);
    expectSleeping ("with a second instance");

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1100, 500, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);
    for (int round = 0; round < 2; ++round)
    {
        LV2UI_Widget widget = nullptr;
        auto* window = openWindow (instance, parent, widget);
        ASSERT_NE (window, nullptr);
        EXPECT_NE (widget, nullptr);
        // The window's thread (the host's) runs the messages while the window is open.
        const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr);
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (idle->idle (window), 0);
            juce::Thread::sleep (20);
        }
        EXPECT_EQ (processProbe::threadsNamedOnceSettled (Lv2MessageLoop::threadName, 0), 0);
        ui->cleanup (window);
        expectSleeping ("after its window closed");
    }
    XDestroyWindow (display, parent);
    XCloseDisplay (display);

    plugin->cleanup (second);
    expectSleeping ("after the second instance ended");
    plugin->deactivate (instance);
    plugin->cleanup (instance);
    EXPECT_EQ (processProbe::threadsNamedOnceSettled (Lv2MessageLoop::threadName, 0), 0);
}
