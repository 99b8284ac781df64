// driftcoil-render: hosts a Driftcoil VST3 bundle through JUCE's VST3 client and
// renders a WAV file (or a built-in demo phrase) through it, block by block.

#include "HostedState.h"
#include "InputFile.h"
#include "state/RegularFile.h"
#include "RenderOptions.h"
#include "state/Numbers.h"
#include "state/SafeXml.h"
#include "state/Document.h"
#include "state/StateKeys.h"
#include "engine/ResponseFile.h"

#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The state attribute that holds the selected response's index in the bank. */
constexpr const char* selectedImpulseResponseKey = "SelectedIR";

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
{
    if (! bundle.exists())
        throw RenderError ("plug-in bundle not found: " + bundle.getFullPathName().toStdString());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
        throw RenderError ("not a loadable VST3 bundle: " + bundle.getFullPathName().toStdString());

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        throw RenderError ("could not instantiate " + types[0]->name.toStdString() + ": " + error.toStdString());
    return instance;
}

/** A short phrase that shows a spring or tape reverb off: plucked notes, a rim click, a chord. */
juce::AudioBuffer<float> demoPhrase (double sampleRate)
{
    const int length = (int) (sampleRate * 4.5);
    juce::AudioBuffer<float> demo (2, length);
    demo.clear();
    juce::Random random (1977);

    auto pluck = [&] (double startSeconds, double frequency, float gain, float pan)
    {
        // Karplus-Strong string: a noise burst circulating in a damped delay loop.
        const int period = juce::jmax (2, (int) std::round (sampleRate / frequency));
        std::vector<float> loop ((size_t) period);
        for (auto& s : loop)
            s = random.nextFloat() * 2.0f - 1.0f;

        const int start = (int) (startSeconds * sampleRate);
        const int noteLength = juce::jmin (length - start, (int) (sampleRate * 1.6));
        float previous = 0.0f;
        for (int n = 0; n < noteLength; ++n)
        {
            auto& s = loop[(size_t) (n % period)];
            const float next = 0.996f * 0.5f * (s + previous);
            previous = s;
            s = next;
            // Damp the string over the note's last 0.2 s instead of cutting it off.
            const float release = juce::jlimit (0.0f, 1.0f, (float) (noteLength - n) / (float) (0.2 * sampleRate));
            demo.addSample (0, start + n, gain * release * next * (1.0f - pan));
            demo.addSample (1, start + n, gain * release * next * (1.0f + pan));
        }
    };

    const double notes[] = { 196.0, 246.94, 293.66, 392.0, 293.66, 246.94 };
    for (int i = 0; i < 6; ++i)
        pluck (0.1 + 0.28 * i, notes[i], 0.3f, (i % 2 == 0 ? -0.3f : 0.3f));

    // A rim click: a very short band-limited noise burst.
    const int click = (int) (2.0 * sampleRate);
    for (int n = 0; n < (int) (0.012 * sampleRate); ++n)
    {
        const float env = std::exp (-(float) n / (float) (0.002 * sampleRate));
        const float s = 0.5f * env * (random.nextFloat() * 2.0f - 1.0f);
        demo.addSample (0, click + n, s);
        demo.addSample (1, click + n, s);
    }

    for (double f : { 130.81, 196.0, 261.63, 329.63 })
        pluck (2.6, f, 0.22f, 0.0f);
    return demo;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return source;

    // ResamplingAudioSource low-passes before interpolating, so downsampling does not alias.
    juce::MemoryAudioSource memory (const_cast<juce::AudioBuffer<float>&> (source), false);
    juce::ResamplingAudioSource resampler (&memory, false, 2);
    resampler.setResamplingRatio (fromRate / toRate);
    resampler.prepareToPlay (4096, toRate);

    const int length = (int) ((double) source.getNumSamples() * toRate / fromRate);
    juce::AudioBuffer<float> result (2, length);
    for (int done = 0; done < length;)
    {
        const int chunk = juce::jmin (4096, length - done);
        juce::AudioSourceChannelInfo info (&result, done, chunk);
        resampler.getNextAudioBlock (info);
        done += chunk;
    }
    return result;
}

juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == id)
            return parameter;
    return nullptr;
}

/** A switch is a parameter the plug-in reports with exactly two steps. */
bool isSwitch (const juce::AudioProcessorParameter& parameter)
{
    return parameter.isDiscrete() && parameter.getNumSteps() == 2;
}

/** `text` as an index below `count`, when it is written as a plain whole number ("05" is 5); nothing
    for any other text (a sign, a point, letters) or a number past the end. */
std::optional<int> plainIndex (const juce::String& text, int count)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    // Digit by digit, stopping once past the end: a converting read wraps a long number around
    // (4294967301 became 5).
    juce::int64 index = 0;
    for (auto c = text.getCharPointer(); ! c.isEmpty() && index < count; ++c)
        index = index * 10 + (*c - '0');
    return index < count ? std::optional<int> ((int) index) : std::nullopt;
}

/** A list of named steps (a choice), as the plug-in reports it: discrete, more than two steps. */
bool isChoice (const juce::AudioProcessorParameter& parameter)
{
    return parameter.isDiscrete() && parameter.getNumSteps() > 2;
}

/** The step of a choice that `text` names: one of the names the plug-in shows for its steps, in
    any case, or a step number written as a plain whole number (0 for the first). The names
    come first, so a choice whose names are numbers keeps its own meaning. */
std::optional<int> choiceStep (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const int last = parameter.getNumSteps() - 1;
    for (int step = 0; step <= last; ++step)
        if (parameter.getText ((float) step / (float) last, 256).trim().equalsIgnoreCase (text))
            return step;
    return plainIndex (text, last + 1);
}

/** Where the plug-in's own text conversion puts a value, 0 … 1. */
float positionOf (const juce::AudioProcessorParameter& parameter, double value)
{
    return parameter.getValueForText (juce::String (value, 9));
}

/** Steps from `value` in `direction` (+1 or −1), doubling the step, until `reached` holds. */
template <typename Predicate>
double walk (double value, double direction, Predicate reached)
{
    for (double step = 1.0; ! reached (value) && step < 1.0e300; step *= 2.0)
        value += direction * step;
    return value;
}

/** The value in the parameter's own units at one end of its travel (0 or 1), found with the
    plug-in's own text conversion alone: the plug-in holds values beyond an end at that end,
    so the end is where its conversion stops moving. `from` is any value. */
double endOfTravel (const juce::AudioProcessorParameter& parameter, float end, double from)
{
    const double outward = end > 0.5f ? 1.0 : -1.0;
    auto atEnd = [&] (double v) { return positionOf (parameter, v) == end; };
    double beyond = walk (from, outward, atEnd);
    double within = walk (beyond, -outward, [&] (double v) { return ! atEnd (v); });
    for (int i = 0; i < 200 && within != beyond; ++i)
    {
        const double middle = 0.5 * (within + beyond);
        if (middle == within || middle == beyond)
            break;
        (atEnd (middle) ? beyond : within) = middle;
    }
    return beyond;
}

/** Applies "--set ID=value" in the parameter's own units. Ranges and conversions are the
    hosted plug-in's own (its parameters' text conversion), so a bundle built from other
    sources is rendered as it really is. */
void applySettings (juce::AudioPluginInstance& instance, const std::vector<RenderOptions::ParameterSetting>& settings)
{
    for (const auto& setting : settings)
    {
        auto* hosted = findHostedParameter (instance, setting.id);
        if (hosted == nullptr)
            throw RenderError ("unknown parameter '" + setting.id.toStdString() + "'");

        float normalised = 0.0f;
        if (isSwitch (*hosted))
        {
            const auto text = setting.value.toLowerCase();
            if (text == "on" || text == "true" || text == "1")
                normalised = 1.0f;
            else if (! (text == "off" || text == "false" || text == "0"))
                throw RenderError ("'" + setting.id.toStdString() + "' is a switch: use on or off");
        }
        else if (isChoice (*hosted))
        {
            // A choice has no range in units to lie within: it takes its names or its steps.
            const int last = hosted->getNumSteps() - 1;
            const auto step = choiceStep (*hosted, setting.value.trim());
            if (! step)
                throw RenderError ("'" + setting.id.toStdString() + "' takes a step from 0 to " + std::to_string (last)
                                   + " or a name such as \"" + hosted->getText (0.0f, 256).trim().toStdString()
                                   + "\", got " + setting.value.toStdString());
            normalised = (float) *step / (float) last;
        }
        else
        {
            const auto text = setting.value.trim();
            const auto number = Numbers::read (text);
            if (! number.has_value())
                throw RenderError ("'" + setting.value.toStdString() + "' is not a number for '" + setting.id.toStdString() + "'");

            normalised = juce::jlimit (0.0f, 1.0f, hosted->getValueForText (text));
            // At an end, the value is either that end or beyond it: a value a hair inside
            // must land inside, or the plug-in clamped it.
            if (normalised <= 0.0f || normalised >= 1.0f)
            {
                const double value = *number;
                const double hair = 1.0e-5 * std::max (1.0, std::abs (value));
                const double inward = normalised >= 1.0f ? value - hair : value + hair;
                const float probe = hosted->getValueForText (juce::String (inward, 9));
                if (probe == normalised)
                {
                    const double low = endOfTravel (*hosted, 0.0f, value), high = endOfTravel (*hosted, 1.0f, value);
                    throw RenderError ("'" + setting.id.toStdString() + "' must lie between " + shortNumber (low).toStdString()
                                       + " and " + shortNumber (high).toStdString() + ", got " + text.toStdString());
                }
            }
        }
        hosted->setValueNotifyingHost (normalised);
    }
}

/** The bank's display names ("HR-12", "RV-1 (Full)", …) in bank order. */
juce::StringArray impulseResponseNames()
{
    juce::StringArray names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String file (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));
        if (file.endsWith (".wav"))
            names.add (file.dropLastCharacters (4));
    }
    return names;
}

int impulseResponseIndex (const juce::String& text)
{
    const auto names = impulseResponseNames();
    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        if (const auto index = plainIndex (text, names.size()))
            return *index;
        throw RenderError ("impulse-response index must lie between 0 and " + std::to_string (names.size() - 1)
                           + ", got " + text.toStdString());
    }
    const int index = names.indexOf (text, true);
    if (index < 0)
        throw RenderError ("unknown impulse response '" + text.toStdString() + "' (try an index 0-"
                           + std::to_string (names.size() - 1) + " or a name such as \"HR-12\")");
    return index;
}

void selectImpulseResponse (juce::AudioPluginInstance& instance, int index)
{
    // A built-in chosen: a player's file the state holds stays in it, silent.
    auto state = HostedState::read (instance);
    auto edited = state ? Document::editHostState (*state, [index] (juce::XmlElement& xml)
    {
        xml.setAttribute (selectedImpulseResponseKey, index);
        if (auto* file = xml.getChildByName (StateKeys::responseFile))
            file->setAttribute (StateKeys::filePlays, 0);
    }) : std::nullopt;
    if (! edited)
        throw RenderError ("the plug-in returned no readable state to select an impulse response in");
    HostedState::write (instance, *edited);
}

void playResponseFile (juce::AudioPluginInstance& instance, const juce::File& path)
{
    const auto loaded = ResponseFiles::load (path);
    if (loaded.file == nullptr)
        throw RenderError ("cannot play impulse response " + path.getFullPathName().toStdString() + ": " + loaded.problem.toStdString());
    auto state = HostedState::read (instance);
    auto edited = state ? Document::editHostState (*state, [&loaded] (juce::XmlElement& xml)
    {
        xml.deleteAllChildElementsWithTagName (StateKeys::responseFile.toString());
        auto* file = xml.createNewChildElement (StateKeys::responseFile);
        file->setAttribute (StateKeys::fileName, loaded.file->name);
        file->setAttribute (StateKeys::filePath, loaded.file->path);
        file->setAttribute (StateKeys::filePlays, 1);
    }, &loaded.file->audio) : std::nullopt;
    if (! edited || ! HostedState::restore (instance, *edited))
        throw RenderError ("the plug-in did not take the impulse response " + path.getFullPathName().toStdString());
}

/** A file beside the target with a short name of its own, removed again unless it was moved
    into place: a name made from the target's would pass the file system's limit for a long one. */
class FileBeside
{
public:
    explicit FileBeside (const juce::File& target)
        : path (target.getParentDirectory().getChildFile ("driftcoil-render-XXXXXX.tmp").getFullPathName().toStdString())
    {
        const int fd = ::mkstemps (path.data(), 4);
        if (fd < 0)
            throw RenderError ("cannot write to " + target.getFullPathName().toStdString() + ": " + std::strerror (errno));
        // mkstemps makes it private; the render gets the permissions any new file gets.
        const auto mask = ::umask (0);
        ::umask (mask);
        ::fchmod (fd, 0666 & ~mask);
        ::close (fd);
    }

    ~FileBeside()
    {
        if (! moved)
            ::unlink (path.c_str());
    }

    juce::File file() const { return juce::File (juce::String::fromUTF8 (path.c_str())); }

    /** Replaces the target with this file, in one step. */
    bool moveTo (const juce::File& target)
    {
        moved = ::rename (path.c_str(), target.getFullPathName().toRawUTF8()) == 0;
        return moved;
    }

private:
    std::string path;
    bool moved = false;
};

void writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (! target.getParentDirectory().isDirectory())
        throw RenderError ("output folder does not exist: " + target.getParentDirectory().getFullPathName().toStdString());

    // Write beside the target and rename, so a failed run never leaves a half-written file.
    FileBeside temporary (target);
    {
        std::unique_ptr<juce::OutputStream> stream (temporary.file().createOutputStream());
        if (stream == nullptr)
            throw RenderError ("cannot write to " + target.getFullPathName().toStdString());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
            throw RenderError ("cannot write a WAV file at " + juce::String (sampleRate).toStdString() + " Hz");
        stream.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
            throw RenderError ("writing " + target.getFullPathName().toStdString() + " failed");
    }
    if (! temporary.moveTo (target))
        throw RenderError ("cannot write to " + target.getFullPathName().toStdString() + ": " + std::strerror (errno));
}

/** Device and inode of what a path names (links followed), or nothing. */
std::optional<std::pair<dev_t, ino_t>> identityOf (const std::string& path)
{
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
        return std::nullopt;
    return std::make_pair (info.st_dev, info.st_ino);
}

/** True if the folder `path` is `bundle` or lies inside it, however either is spelt. */
bool isWithin (const std::string& path, std::pair<dev_t, ino_t> bundle)
{
    std::unique_ptr<char, decltype (&std::free)> real (::realpath (path.c_str(), nullptr), &std::free);
    if (real == nullptr)
        return false;
    for (std::string folder (real.get());;)
    {
        if (identityOf (folder) == bundle)
            return true;
        const auto slash = folder.find_last_of ('/');
        if (folder.size() <= 1 || slash == std::string::npos)
            return false;
        folder = slash == 0 ? "/" : folder.substr (0, slash);
    }
}

/** True if `target` is one of the files inside the folder (a link to one included); the walk
    goes by the names' bytes, as JUCE's folder walk mishandles names that are not UTF-8. */
bool holdsFile (const std::string& folder, std::pair<dev_t, ino_t> target, int depth = 0)
{
    struct Closer
    {
        void operator() (DIR* d) const { ::closedir (d); }
    };
    std::unique_ptr<DIR, Closer> dir (depth < 16 ? ::opendir (folder.c_str()) : nullptr);
    if (dir == nullptr)
        return false;
    while (const auto* entry = ::readdir (dir.get()))
    {
        if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
            continue;
        const auto path = folder + "/" + entry->d_name;
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0)
            continue;
        if ((info.st_dev == target.first && info.st_ino == target.second)
            || (S_ISDIR (info.st_mode) && holdsFile (path, target, depth + 1)))
            return true;
    }
    return false;
}

/** Refuses an output that the final rename must not replace: anything but a regular file or
    nothing (it would replace a folder or a FIFO with the render), a file this run reads, and
    the hosted plug-in's own files. Files are compared by identity, as links and other
    spellings reach the same file; nothing may be written inside the plug-in's bundle. */
void checkOutput (const RenderOptions& options)
{
    const auto path = options.output.getFullPathName().toStdString();
    const auto bundle = options.plugin.getFullPathName().toStdString();
    if (const auto bundleIdentity = identityOf (bundle);
        bundleIdentity && isWithin (options.output.getParentDirectory().getFullPathName().toStdString(), *bundleIdentity))
        throw RenderError ("output lies inside the plug-in it hosts: " + path);

    struct stat target {};
    if (::stat (path.c_str(), &target) != 0)
        return; // nothing there yet; a missing folder is reported when writing

    if (! S_ISREG (target.st_mode))
        throw RenderError ("output is " + RegularFileStream::kindOf (target.st_mode).toStdString()
                           + ", not a file it may replace: " + path);

    const auto identity = std::make_pair (target.st_dev, target.st_ino);
    auto isTarget = [&] (const std::optional<juce::File>& file)
    { return file && identityOf (file->getFullPathName().toStdString()) == identity; };
    if (isTarget (options.input))
        throw RenderError ("output and input are the same file: " + path);
    if (isTarget (options.state))
        throw RenderError ("output and state are the same file: " + path);
    if (isTarget (options.impulseResponseFile))
        throw RenderError ("output and impulse response are the same file: " + path);
    if (holdsFile (bundle, identity))
        throw RenderError ("output is a file of the plug-in it hosts: " + path);
}

juce::String levelText (float gain)
{
    return juce::String (juce::Decibels::gainToDecibels (gain, -120.0f), 1) + " dBFS";
}

int run (const RenderOptions& options)
{
    checkOutput (options);

    double inputRate = options.sampleRate.value_or (48000.0);
    auto input = options.input ? readInput (*options.input, inputRate) : demoPhrase (inputRate);
    const double rate = options.sampleRate.value_or (inputRate);
    if ((double) input.getNumSamples() * rate / inputRate > (double) (std::numeric_limits<int>::max() / 2))
        throw RenderError ("input file too long at " + shortNumber (rate).toStdString() + " Hz: "
                           + (options.input ? options.input->getFullPathName().toStdString() : std::string ("demo")));
    input = resample (input, inputRate, rate);

    auto instance = loadPlugin (options.plugin, rate, options.blockSize);
    instance->enableAllBuses();
    instance->setPlayConfigDetails (2, 2, rate, options.blockSize);

    if (options.state)
    {
        juce::String whyNot;
        auto blob = HostedState::fromFile (*options.state, whyNot);
        if (! blob)
            throw RenderError ("cannot read state file " + options.state->getFullPathName().toStdString() + ": "
                               + whyNot.toStdString());
        if (! HostedState::restore (*instance, *blob))
            throw RenderError ("the plug-in did not take the state in " + options.state->getFullPathName().toStdString());
    }
    if (options.impulseResponse)
        selectImpulseResponse (*instance, impulseResponseIndex (*options.impulseResponse));
    if (options.impulseResponseFile)
        playResponseFile (*instance, *options.impulseResponseFile);
    applySettings (*instance, options.settings);

    instance->prepareToPlay (rate, options.blockSize);
    // The plug-in announces its latency for the new rate through the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const int latency = juce::jmax (0, instance->getLatencySamples());
    const int outputLength = input.getNumSamples() + (int) (options.tailSeconds * rate);
    const int total = outputLength + latency;

    juce::AudioBuffer<float> output (2, outputLength);
    juce::AudioBuffer<float> block (2, options.blockSize);
    juce::MidiBuffer midi;
    int lastPercent = -1;
    const bool showProgress = ! options.quiet && total > rate * 20.0;

    for (int position = 0; position < total; position += options.blockSize)
    {
        const int count = juce::jmin (options.blockSize, total - position);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, count);
        view.clear();
        for (int ch = 0; ch < 2; ++ch)
            if (position < input.getNumSamples())
                view.copyFrom (ch, 0, input, ch, position, juce::jmin (count, input.getNumSamples() - position));

        instance->processBlock (view, midi);

        // Drop the reported latency so the output lines up with the input.
        for (int n = 0; n < count; ++n)
        {
            const int at = position + n - latency;
            if (at >= 0 && at < outputLength)
                for (int ch = 0; ch < 2; ++ch)
                    output.setSample (ch, at, view.getSample (ch, n));
        }

        const int percent = (int) (100.0 * (position + count) / total);
        if (showProgress && percent / 10 != lastPercent / 10)
        {
            std::fprintf (stderr, "\rrendering %3d%%", percent);
            std::fflush (stderr);
            lastPercent = percent;
        }
    }
    if (showProgress)
        std::fprintf (stderr, "\n");
    instance->releaseResources();

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < outputLength; ++n)
            if (! std::isfinite (output.getSample (ch, n)))
                throw RenderError ("the plug-in produced non-finite samples");

    checkOutput (options); // again: the output may have changed while rendering
    writeWav (options.output, output, rate);

    const float peak = output.getMagnitude (0, outputLength);
    const float rms = std::sqrt (0.5f * (std::pow (output.getRMSLevel (0, 0, outputLength), 2.0f)
                                         + std::pow (output.getRMSLevel (1, 0, outputLength), 2.0f)));
    std::cout << "Wrote " << options.output.getFullPathName() << ": "
              << juce::String ((double) outputLength / rate, 2) << " s at " << juce::String (rate, 0) << " Hz through "
              << instance->getName() << ", peak " << levelText (peak) << ", RMS " << levelText (rms)
              << (peak > 1.0f ? " (clipped)" : "") << std::endl;
    return 0;
}

/** The path option whose value is not UTF-8, or nothing. JUCE decodes a path's bytes as UTF-8
    and stops at a malformed sequence, so such a path names another file than the one given
    (and the output's final rename then deleted the render it had just written). A relative
    path takes on the current folder's bytes, so those must be UTF-8 as well. */
std::optional<std::string> pathNotUtf8 (int argc, char* argv[])
{
    auto isUtf8 = [] (const char* text) { return SafeXml::isWellFormedUtf8 (text, std::strlen (text)); };
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (! RenderOptions::takesValue (argv[i]))
            continue;
        const char* value = argv[++i];
        if (! RenderOptions::takesPath (argv[i - 1]))
            continue;
        if (! isUtf8 (value))
            return std::string ("the ") + argv[i - 1] + " path is not valid UTF-8";
        if (value[0] != '/')
        {
            std::unique_ptr<char, decltype (&std::free)> folder (::getcwd (nullptr, 0), &std::free);
            if (folder != nullptr && ! isUtf8 (folder.get()))
                return std::string ("the current folder's path is not valid UTF-8; give ") + argv[i - 1] + " as an absolute path";
        }
    }
    return std::nullopt;
}
} // namespace

int main (int argc, char* argv[])
{
    // Checked on the raw bytes, before any argument becomes a juce::String: JUCE copies
    // malformed UTF-8 as it is and miscounts it later, so a path names another file and other
    // text overruns its buffer.
    if (auto problem = pathNotUtf8 (argc, argv))
    {
        std::cerr << "driftcoil-render: " << *problem << std::endl;
        return 2;
    }
    for (int i = 1; i < argc; ++i)
    {
        if (! SafeXml::isWellFormedUtf8 (argv[i], std::strlen (argv[i])))
        {
            std::cerr << "driftcoil-render: argument " << i << " is not valid UTF-8" << std::endl;
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i], (int) std::strlen (argv[i])));

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    try
    {
        return run (RenderOptions::parse (args));
    }
    catch (const UsageError& e)
    {
        std::cerr << "driftcoil-render: " << e.what() << "\n" << RenderOptions::usage();
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "driftcoil-render: " << e.what() << std::endl;
        return 1;
    }
}
