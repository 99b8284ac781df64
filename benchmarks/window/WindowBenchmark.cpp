// driftcoil_window_benchmark: the editor of the built bundle as a host shows it, measured on
// the screen. Needs an X display (Xvfb will do). For each width it runs a fresh process that
// hosts the bundle through JUCE's VST3 client and reports:
//   - first paint: from createEditor to the first picture of the face on screen, and to the
//     face complete (every knob, meter and switch as it finally shows);
//   - reopening: closing the window and opening it again, to the face complete;
//   - destroying: how long deleting the instance takes 0.1 s after creating it, with no window
//     and with its window opened at once (pictures still being decoded);
//   - memory: what the heap and the resident set grow by while the window is open;

//   - idle: the process's CPU while the open window shows no audio, beside the same host
//     with the window never opened.
//
//   build/benchmarks/driftcoil_window_benchmark [--bundle PATH.vst3] [--widths 509,1018,1527]

#include "editor/Design.h"
#include "support/HostedWindow.h"
#include "support/ScopedTemporaryHome.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
using namespace hostedWindow;

double now() { return juce::Time::getMillisecondCounterHiRes(); }

/** Every fourth pixel of the screen's top-left `width` × `height`, as a host's user sees it.
    Read through shared memory where the display offers it, so watching a large window costs
    the process little of the CPU the window itself needs. */
struct Screen
{
    Display* display = XOpenDisplay (nullptr);
    XShmSegmentInfo shared {};
    XImage* sharedImage = nullptr;

    ~Screen()
    {
        if (sharedImage != nullptr)
        {
            XShmDetach (display, &shared);
            XDestroyImage (sharedImage);
            shmdt (shared.shmaddr);
        }
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** The shared image for this size, made at the first grab; null where the display has no MIT-SHM. */
    XImage* sharedFor (int width, int height)
    {
        if (sharedImage != nullptr || ! XShmQueryExtension (display))
            return sharedImage != nullptr && sharedImage->width == width && sharedImage->height == height ? sharedImage : nullptr;
        const int screen = DefaultScreen (display);
        auto* image = XShmCreateImage (display, DefaultVisual (display, screen), (unsigned) DefaultDepth (display, screen), ZPixmap,
                                       nullptr, &shared, (unsigned) width, (unsigned) height);
        if (image == nullptr)
            return nullptr;
        shared.shmid = shmget (IPC_PRIVATE, (size_t) image->bytes_per_line * (size_t) image->height, IPC_CREAT | 0600);
        shared.shmaddr = image->data = shared.shmid >= 0 ? static_cast<char*> (shmat (shared.shmid, nullptr, 0)) : nullptr;
        shared.readOnly = False;
        const bool attached = shared.shmaddr != nullptr && shared.shmaddr != reinterpret_cast<char*> (-1) && XShmAttach (display, &shared);
        XSync (display, False);
        if (shared.shmid >= 0)
            shmctl (shared.shmid, IPC_RMID, nullptr); // goes when both sides detach
        if (! attached)
        {
            image->data = nullptr;
            XDestroyImage (image);
            return nullptr;
        }
        return sharedImage = image;
    }

    std::vector<uint32_t> grab (int width, int height)
    {
        std::vector<uint32_t> samples;
        auto* image = sharedFor (width, height);
        const bool viaSharedMemory = image != nullptr && XShmGetImage (display, DefaultRootWindow (display), image, 0, 0, AllPlanes);
        if (! viaSharedMemory)
            image = XGetImage (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return samples;
        const bool direct = image->bits_per_pixel == 32;
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4)
                samples.push_back ((direct ? reinterpret_cast<const uint32_t*> (image->data + (std::ptrdiff_t) y * image->bytes_per_line)[x]
                                           : (uint32_t) XGetPixel (image, x, y)) & 0xffffffu);
        if (! viaSharedMemory)
            XDestroyImage (image);
        return samples;
    }

    /** Whether two grabs show the same picture (to 1 sample in 1000 off by more than a shade). */
    static bool same (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size() || a.empty())
            return false;
        size_t off = 0;
        for (size_t i = 0; i < a.size(); ++i)
            for (int shift : { 0, 8, 16 })
                if (std::abs ((int) ((a[i] >> shift) & 0xff) - (int) ((b[i] >> shift) & 0xff)) > 8)
                {
                    ++off;
                    break;
                }
        return off * 1000 < a.size();
    }
};

/** Grabs the screen every few milliseconds while the message loop runs for `ms`; returns
    (time since start, grab) pairs. The grabs run on a thread of their own, over their own
    connection to the display, so the window paints while a large one is read back; each is
    timed when it is asked for, the moment the display server takes its picture. */
std::vector<std::pair<double, std::vector<uint32_t>>> watch (double start, int ms, int width, int height)
{
    std::vector<std::pair<double, std::vector<uint32_t>>> grabs;
    std::atomic<bool> done { false };
    std::thread grabber ([&]
    {
        Screen own;
        while (! done.load() && own.display != nullptr)
        {
            const double t = now() - start;
            grabs.emplace_back (t, own.grab (width, height));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    pump (juce::jmax (0, ms - (int) (now() - start)));
    done.store (true);
    grabber.join();
    return grabs;
}

/** When the grabs first show `face` (−1: never). */
double firstShowing (const std::vector<std::pair<double, std::vector<uint32_t>>>& grabs, const std::vector<uint32_t>& face)
{
    for (const auto& [t, grab] : grabs)
        if (Screen::same (grab, face))
            return t;
    return -1.0;
}

/** The process's CPU while the message loop blocks for events as a host's does, in % of a core. */
double idleCpuPercent (int milliseconds)
{
    // runDispatchLoopUntil polls every millisecond, which would be the host's cost, not the
    // plug-in's; this waits for events. It stops the loop for good, so it comes last.
    auto* messages = juce::MessageManager::getInstance();
    juce::Timer::callAfterDelay (milliseconds, [messages] { messages->stopDispatchLoop(); });
    const double cpuBefore = processProbe::cpuSeconds(), start = now();
    messages->runDispatchLoop();
    return 100.0 * (processProbe::cpuSeconds() - cpuBefore) / ((now() - start) / 1000.0);
}

/** The host with one instance, its window open at `width` or (0) never opened, idle for 10 s:
    prints the process's CPU in % of a core. */
int idleChild (const juce::String& bundle, int width)
{
    ScopedTemporaryHome home;
    if (width > 0)
        rememberWidth (width);
    juce::String error;
    auto instance = createInstance (bundle, error);
    if (instance == nullptr)
        return 1;
    instance->prepareToPlay (48000.0, 512);
    pump (200);
    const double residentBefore = processProbe::residentBytes();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (width > 0)
        editor = open (*instance);
    pumpUntilIdle();
    pump (1000);
    const double residentMB = (processProbe::residentBytes() - residentBefore) / 1.0e6;
    std::printf ("%.2f %.1f\n", idleCpuPercent (10000), residentMB);
    std::fflush (stdout);
    editor.reset();
    return 0;
}

int child (const juce::String& bundle, int width)
{
    ScopedTemporaryHome home;
    rememberWidth (width);
    Screen screen;
    if (screen.display == nullptr)
        return 2;
    XSetErrorHandler (ignoreXErrors);
    const int height = (int) ((float) width / design::aspectRatio);
    const auto blank = screen.grab (width, height);

    juce::String error;
    auto instance = createInstance (bundle, error);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    instance->prepareToPlay (48000.0, 512);
    const double heapBefore = heapBytesInUse();

    // First opening, at once after the instance is created.
    double firstPaint = -1.0, complete = -1.0;
    std::vector<uint32_t> face;
    double start = now();
    auto editor = open (*instance);
    {
        const auto grabs = watch (start, 2500, width, height);
        pumpUntilIdle();
        face = screen.grab (width, height);
        for (const auto& [t, grab] : grabs)
            if (! Screen::same (grab, blank))
            {
                firstPaint = t;
                break;
            }
        complete = firstShowing (grabs, face);
    }
    const double heldMB = (heapBytesInUse() - heapBefore) / 1.0e6;

    // Reopening.
    editor.reset();
    pump (300);
    start = now();
    editor = open (*instance);
    const double reopen = firstShowing (watch (start, 1000, width, height), face);

    // Destroying other instances 0.1 s after creating them: without a window, and with one
    // opened at once (its pictures still being decoded).
    double destroyClosed = 0.0, destroyOpen = 0.0;
    for (const bool withWindow : { false, true })
    {
        auto another = createInstance (bundle, error);
        std::unique_ptr<juce::AudioProcessorEditor> anotherEditor;
        if (withWindow)
            anotherEditor = open (*another);
        pump (100);
        const double t0 = now();
        anotherEditor.reset();
        another.reset();
        (withWindow ? destroyOpen : destroyClosed) = now() - t0;
    }
    editor.reset();
    instance.reset();
    if (processProbe::threadsNamed (processProbe::pictureDecoderName) != 0)
        std::fprintf (stderr, "a picture decoder outlived its instances\n");

    std::printf ("| %d | %.0f | %.0f | %.0f | %.1f | %.1f | %.1f |", width, firstPaint, complete, reopen,
                 destroyClosed, destroyOpen, heldMB);
    std::fflush (stdout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The screen is watched from a thread of its own.
    XInitThreads();
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    auto option = [&] (const char* name, const juce::String& fallback)
    {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (option ("--bundle", DRIFTCOIL_BENCHMARK_BUNDLE)).getFullPathName();

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "driftcoil_window_benchmark: no X display (set DISPLAY, or run under Xvfb)\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const int childWidth = option ("--width", "0").getIntValue();
    if (option ("--child", {}) == "face")
        return child (bundle, childWidth);
    if (option ("--child", {}) == "idle")
        return idleChild (bundle, childWidth);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    auto run = [&] (const char* what, const juce::String& width)
    {
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { self, "--child", what, "--bundle", bundle, "--width", width }, juce::ChildProcess::wantStdOut))
            return juce::String();
        return process.readAllProcessOutput().trim();
    };

    std::printf ("Editor of %s, each figure from a fresh host process (times in ms)\n\n", bundle.toRawUTF8());
    const double idleWithoutWindow = juce::StringArray::fromTokens (run ("idle", "0"), false)[0].getDoubleValue();
    std::printf ("Idle host with one instance and no window: %.2f %% of a core\n\n", idleWithoutWindow);
    std::printf ("| width | first paint | face complete | reopen | destroy at 0.1 s | destroy at 0.1 s, window open "
                 "| heap held open (MB) | resident growth open (MB) | idle CPU, window open (%% of a core) | of which the window |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush (stdout);
    for (const auto& width : juce::StringArray::fromTokens (option ("--widths", "509,1018,1527"), ",", {}))
    {
        std::printf ("%s", run ("face", width).toRawUTF8());
        const auto idle = juce::StringArray::fromTokens (run ("idle", width), false);
        std::printf (" %.1f | %.2f | %.2f |\n", idle[1].getDoubleValue(), idle[0].getDoubleValue(),
                     idle[0].getDoubleValue() - idleWithoutWindow);
        std::fflush (stdout);
    }
    return 0;
}
