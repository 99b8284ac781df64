// driftcoil-screenshot: opens a Driftcoil VST3 bundle's editor in a real window, as a host
// does, and writes a PNG of it. Needs an X display (Xvfb will do) and ImageMagick's import.

#include "editor/Design.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <iostream>

namespace
{
constexpr const char* usage = "usage: driftcoil-screenshot --output FILE.png [--width PIXELS] [--bundle PATH.vst3]";

struct Options
{
    juce::File output;
    juce::File bundle = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Driftcoil.vst3");
    int width = 0;
};

[[noreturn]] void fail (const juce::String& message, int code = 1)
{
    std::cerr << "driftcoil-screenshot: " << message << std::endl;
    std::exit (code);
}

Options parse (const juce::StringArray& args)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&]
        {
            if (i + 1 >= args.size())
                fail (arg + " needs a value\n" + usage, 2);
            return args[++i];
        };

        if (arg == "--output")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--bundle")
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--width")
        {
            const auto text = value();
            options.width = text.getIntValue();
            if (! text.containsOnly ("0123456789") || options.width <= 0)
                fail ("--width takes a whole number of pixels: " + text, 2);
        }
        else
            fail ("unknown option " + arg + "\n" + usage, 2);
    }
    if (options.output == juce::File())
        fail (juce::String ("no --output given\n") + usage, 2);
    return options;
}

/** Without a window manager, Xlib's default handler exits on the first harmless error. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

/** Feeds a few blocks of a decaying chord so the meters have something to show. */
void playSomething (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        for (int n = 0; n < 512; ++n)
        {
            const double t = (b * 512 + n) / 48000.0;
            const auto s = (float) (0.4 * std::exp (-t * 2.0) * (std::sin (2 * juce::MathConstants<double>::pi * 220.0 * t)
                                                                + std::sin (2 * juce::MathConstants<double>::pi * 330.0 * t)));
            block.setSample (0, n, s);
            block.setSample (1, n, 0.8f * s);
        }
        plugin.processBlock (block, midi);
    }
}
/** True once a capture shows the face drawn: it is mostly light, while a window not yet
    painted is black. */
bool showsTheFace (const juce::Image& capture)
{
    if (! capture.isValid())
        return false;
    float brightness = 0.0f;
    int samples = 0;
    for (int y = capture.getHeight() / 10; y < capture.getHeight(); y += capture.getHeight() / 5)
        for (int x = capture.getWidth() / 20; x < capture.getWidth(); x += capture.getWidth() / 10)
        {
            brightness += capture.getPixelAt (x, y).getBrightness();
            ++samples;
        }
    return samples > 0 && brightness / (float) samples > 0.25f;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const auto options = parse (args);

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        fail ("no X display (set DISPLAY, or run under Xvfb)");
    XSetErrorHandler (ignoreXErrors);

    const juce::ScopedJuceInitialiser_GUI gui;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, options.bundle.getFullPathName());
    if (types.isEmpty())
        fail ("not a loadable VST3 bundle: " + options.bundle.getFullPathName());

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (plugin == nullptr)
        fail ("could not instantiate the plug-in: " + error);
    plugin->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        fail ("the plug-in has no editor");
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump (800);

    if (options.width > 0)
    {
        editor->setSize (options.width, juce::roundToInt (options.width * (double) design::height / design::width));
        pump (600);
    }

    // Let the selector load its response, then play so the meters move.
    playSomething (*plugin);
    pump (400);

    const auto size = editor->getBounds();
    const auto temporary = options.output.getSiblingFile ("." + options.output.getFileName() + ".partial.png");
    const juce::StringArray command { "import", "-window", "root", "-crop",
                                      juce::String (size.getWidth()) + "x" + juce::String (size.getHeight()) + "+0+0",
                                      "+repage", temporary.getFullPathName() };
    // A loaded machine (or a sanitizer build) paints the resized face later: capture again
    // until it shows, for up to about 20 s.
    for (int attempt = 0;; ++attempt)
    {
        juce::ChildProcess import;
        if (! import.start (command) || ! import.waitForProcessToFinish (30000) || import.getExitCode() != 0)
        {
            temporary.deleteFile();
            fail ("could not capture the window with ImageMagick's import");
        }
        if (attempt == 40 || showsTheFace (juce::ImageFileFormat::loadFrom (temporary)))
            break;
        pump (500);
    }
    if (! temporary.moveFileTo (options.output))
    {
        temporary.deleteFile();
        fail ("could not write " + options.output.getFullPathName());
    }

    editor.reset();
    plugin->releaseResources();
    std::cout << options.output.getFullPathName() << " " << size.getWidth() << "x" << size.getHeight() << std::endl;
    return 0;
}
