// Changing the response while audio plays, as a host sees it: through the built VST3 bundle.

#include "HostedState.h"
#include "PluginProcessor.h"
#include "engine/ResponseFile.h"
#include "state/Document.h"
#include "state/StateKeys.h"

#include <BinaryData.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int responseCount = 38;

struct Hosted
{
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    Hosted (double rate, int block, bool offline)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (DRIFTCOIL_TEST_BUNDLE).getFullPathName());
        juce::String error;
        if (types.size() == 1)
            instance = format.createInstanceFromDescription (*types[0], rate, block, error);
        if (instance == nullptr)
            return;
        instance->setNonRealtime (offline);
        instance->setPlayConfigDetails (2, 2, rate, block);
        instance->prepareToPlay (rate, block);
    }

    juce::AudioProcessorParameter& parameter (const juce::String& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == name)
                return *p;
        throw std::runtime_error ("no parameter " + name.toStdString());
    }

    void set (const juce::String& name, float normalised) { parameter (name).setValueNotifyingHost (normalised); }
    void chooseResponse (int index) { set ("Response", (float) index / (float) (responseCount - 1)); }
    int response() { return juce::roundToInt (parameter ("Response").getValue() * (responseCount - 1)); }

    /** The processor's own state, as a tree of attributes. */
    std::unique_ptr<juce::XmlElement> state()
    {
        auto blob = HostedState::read (*instance);
        return blob ? juce::AudioProcessor::getXmlFromBinary (blob->getData(), (int) blob->getSize()) : nullptr;
    }

    void restore (const juce::XmlElement& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        HostedState::write (*instance, blob);
    }

    /** Plays a player's file, as a host restoring a session that holds it does (the window's
        way in, LOAD FILE…, makes the same state). */
    void playFile (const juce::File& file)
    {
        const auto loaded = ResponseFiles::load (file);
        ASSERT_NE (loaded.file, nullptr) << loaded.problem;
        const auto state = HostedState::read (*instance);
        ASSERT_TRUE (state.has_value());
        const auto edited = Document::editHostState (*state, [&] (juce::XmlElement& xml)
        {
            auto* entry = xml.createNewChildElement (StateKeys::responseFile);
            entry->setAttribute (StateKeys::fileName, loaded.file->name);
            entry->setAttribute (StateKeys::filePath, loaded.file->path);
            entry->setAttribute (StateKeys::filePlays, 1);
        }, &loaded.file->audio);
        ASSERT_TRUE (edited.has_value());
        HostedState::write (*instance, *edited);
    }
};

/** A temporary file holding `bytes`, removed with it. */
struct TemporaryAudio
{
    juce::TemporaryFile file { ".wav" };
    explicit TemporaryAudio (const void* bytes, size_t size) { file.getFile().replaceWithData (bytes, size); }
    explicit TemporaryAudio (const juce::AudioBuffer<float>& audio, double rate, int bits, bool flac = false)
        : file (flac ? ".flac" : ".wav")
    {
        std::unique_ptr<juce::AudioFormat> format;
        if (flac)
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = file.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.release(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    juce::File path() const { return file.getFile(); }
};

/** A decaying noise response: `seconds` long, `channels` wide, at `rate`. */
juce::AudioBuffer<float> noiseResponse (int channels, double rate, double seconds, float level = 0.3f)
{
    juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));
    juce::Random random (7);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (ch, n, level * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) n / (float) rate));
    return audio;
}

/** White noise, the same for every instance: what comes out measures a response's energy. */
float whiteNoise (int channel, int n)
{
    auto x = (std::uint32_t) (n * 2 + channel) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return 0.2f * ((float) (x & 0xffff) / 32768.0f - 1.0f);
}

double rms (const juce::AudioBuffer<float>& a, int from)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = from; n < a.getNumSamples(); ++n)
            sum += (double) a.getSample (ch, n) * a.getSample (ch, n);
    return std::sqrt (sum / (2.0 * (a.getNumSamples() - from)));
}

/** Two slowly swelling tones, never silent, the same for every instance. */
float signal (int channel, int n)
{
    const float tone = std::sin ((float) n * (channel == 0 ? 0.0287f : 0.0311f));
    return tone * (0.3f + 0.2f * std::sin ((float) n * 0.0003f));
}

/** Plays `length` samples of the phrase from sample `start` in blocks of `block`, calling `before`
    ahead of each block with the block's first sample; returns the output. */
juce::AudioBuffer<float> play (Hosted& host, int start, int length, int block,
                               const std::function<void (int)>& before = {},
                               const std::function<float (int, int)>& source = signal)
{
    juce::AudioBuffer<float> out (2, length);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < length; done += block)
    {
        const int count = std::min (block, length - done);
        if (before)
            before (start + done);
        buffer.setSize (2, count, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < count; ++n)
                buffer.setSample (ch, n, source (ch, start + done + n));
        host.instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, buffer, ch, 0, count);
    }
    return out;
}

double peakDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    double peak = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = from; n < a.getNumSamples(); ++n)
            peak = std::max (peak, (double) std::abs (a.getSample (ch, n) - b.getSample (ch, n)));
    return peak;
}

/** Largest step between neighbouring output samples in [from, to). */
float largestStep (const juce::AudioBuffer<float>& a, int from, int to)
{
    float step = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = std::max (1, from); n < to; ++n)
            step = std::max (step, std::abs (a.getSample (ch, n) - a.getSample (ch, n - 1)));
    return step;
}
} // namespace

/* The change lands in an offline render at the block it was asked for, so the output can be
   compared sample for sample: it never falls silent, steps no more than the signal itself does,
   and once the old response has rung out it is what an instance that always had the new
   response plays (which also heard the input before the change: compared after that has rung out too). */
TEST (ResponseChange, SeamlessAtEveryRateAndBlockSize)
{
    const struct
    {
        double rate;
        int block;
    } cases[] = { { 44100.0, 512 }, { 48000.0, 64 }, { 96000.0, 1024 }, { 32000.0, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        Hosted changed (c.rate, c.block, true), steady (c.rate, c.block, true), fresh (c.rate, c.block, true);
        ASSERT_NE (changed.instance, nullptr);
        for (auto* host : { &changed, &steady, &fresh })
            host->set ("Mix", 0.6f);
        fresh.chooseResponse (5);

        const int changeAt = (int) (c.rate * 0.5);
        const int length = (int) (c.rate * 11.0);
        const auto withChange = play (changed, 0, length, c.block, [&] (int at)
        {
            if (at <= changeAt && at + c.block > changeAt)
                changed.chooseResponse (5);
        });
        const auto without = play (steady, 0, length, c.block);
        const auto alwaysNew = play (fresh, 0, length, c.block);

        // Never a silent block, and no step larger than the unchanged instance's own around the change.
        // (After the reported latency, 1.5 ms, which is silent.)
        for (int start = c.block * (int) std::ceil (c.rate * 0.0015 / c.block); start + c.block <= (int) (c.rate * 2.0); start += c.block)
            EXPECT_GT (withChange.getMagnitude (start, c.block), 1.0e-2f) << "block at " << start;
        const int around = (int) (c.rate * 0.1);
        EXPECT_LE (largestStep (withChange, changeAt - around, changeAt + around),
                   1.5f * largestStep (without, changeAt - around, changeAt + around));

        EXPECT_EQ (changed.response(), 5);
        // Both responses are at most 5 s long: from 6 s after the change on, nothing of the old
        // one or of the input before the change is left.
        EXPECT_LT (peakDifference (withChange, alwaysNew, changeAt + (int) (c.rate * 6.0)), 1.0e-5); // −100 dB
        EXPECT_GT (peakDifference (withChange, without, changeAt + (int) (c.rate * 6.0)), 1.0e-3);
    }
}

/* Mix 0 plays the dry path only: it must be exactly what an instance that never changed plays,
   through any change, a restore included (processing is never suspended). */
TEST (ResponseChange, TheDryPathIsNeverInterrupted)
{
    Hosted changed (48000.0, 256, false), steady (48000.0, 256, false);
    ASSERT_NE (changed.instance, nullptr);
    for (auto* host : { &changed, &steady })
        host->set ("Mix", 0.0f);
    auto other = changed.state();
    other->setAttribute ("SelectedIR", 9);

    const auto withChanges = play (changed, 0, 96000, 256, [&] (int at)
    {
        if (at == 256 * 40)
            changed.chooseResponse (30);
        if (at == 256 * 120)
            changed.restore (*other);
        if (at % (256 * 20) == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5)); // let the loader work meanwhile
    });
    const auto without = play (steady, 0, 96000, 256);
    EXPECT_EQ (peakDifference (withChanges, without, 0), 0.0);
}

/* Quick changes (a host stepping through presets, a player clicking) end on the last choice,
   which plays exactly as if it had been chosen alone; "SelectedIR" and the parameter agree. */
TEST (ResponseChange, QuickChangesEndOnTheLastChoice)
{
    Hosted changed (48000.0, 512, true), fresh (48000.0, 512, true);
    ASSERT_NE (changed.instance, nullptr);
    fresh.chooseResponse (12);
    const int length = 48000 * 8;
    const auto withChanges = play (changed, 0, length, 512, [&] (int at)
    {
        const int step = at / 2400; // one change every 50 ms for a quarter of a second
        if (at % 2400 < 512 && step >= 1 && step <= 5)
            changed.chooseResponse (step == 5 ? 12 : 30 + step);
    });
    const auto alwaysLast = play (fresh, 0, length, 512);
    EXPECT_EQ (changed.response(), 12);
    EXPECT_LT (peakDifference (withChanges, alwaysLast, 48000 * 7), 1.0e-5); // −100 dB

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto saved = changed.state();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("SelectedIR", -1), 12);
}

/* "SelectedIR" stays the stored truth: states from before the parameter load as they did, a
   parameter that disagrees with it gives way, a state without it (saved before any response was
   chosen) names its response by the parameter, and what is saved now loads the same response. */
TEST (ResponseChange, TheParameterFollowsTheStoredResponse)
{
    Hosted host (48000.0, 512, false);
    ASSERT_NE (host.instance, nullptr);

    auto responseParameter = [] (juce::XmlElement& xml) -> juce::XmlElement*
    {
        for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "Response")
                return param;
        return nullptr;
    };

    const struct
    {
        const char* what;
        int selected; // −1: none
        int parameter; // −1: none
        int expected;
    } cases[] = {
        { "a state from before the parameter", 7, -1, 7 },
        { "a state that disagrees", 20, 3, 20 },
        { "a response the bank does not have keeps the one playing", 38, 3, 20 },
        { "a state naming its response by the parameter alone", -1, 3, 3 },
        { "a state naming none keeps the one playing", -1, -1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::XmlElement xml ("op");
        if (c.selected >= 0)
            xml.setAttribute ("SelectedIR", c.selected);
        if (c.parameter >= 0)
        {
            auto* param = xml.createNewChildElement ("PARAM");
            param->setAttribute ("id", "Response");
            param->setAttribute ("value", c.parameter);
        }
        host.restore (xml);
        EXPECT_EQ (host.response(), c.expected);
        EXPECT_EQ (host.parameter ("Response").getCurrentValueAsText(), AudioPluginAudioProcessor::responseNames()[c.expected]);

        const auto saved = host.state();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getIntAttribute ("SelectedIR", -1), c.expected);
        auto* param = responseParameter (*saved);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getIntAttribute ("value", -1), c.expected);
    }

    // Automation is recorded in the state as the response.
    host.chooseResponse (33);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (host.state()->getIntAttribute ("SelectedIR", -1), 33);
}

/* Switches report exactly on or off after any set or restore, so hosts read back what a switch does. */
TEST (ResponseChange, SwitchesReadExactlyOnOrOff)
{
    Hosted host (48000.0, 512, false);
    ASSERT_NE (host.instance, nullptr);
    for (const auto* name : { "HiFi", "Modulate", "Bypass" })
    {
        SCOPED_TRACE (name);
        // Saved on, changed to another value that is on, restored: the host reads 1 again.
        host.set (name, 0.8f);
        const auto saved = host.state();
        host.set (name, 0.98f);
        host.restore (*saved);
        EXPECT_EQ (host.parameter (name).getValue(), 1.0f);
        host.set (name, 0.3f);
        const auto off = host.state();
        host.set (name, 0.1f);
        host.restore (*off);
        EXPECT_EQ (host.parameter (name).getValue(), 0.0f);
    }
}

/* A player's response plays as a built-in does: a built-in's own file, played as a file, is the
   built-in scaled by one gain (its level matched to the bank's), at the rates that resample it
   and those that do not. */
TEST (ResponseFile, ABuiltInPlayedAsAFileIsTheBuiltInAtTheBanksLevel)
{
    int size = 0;
    const auto* bytes = BinaryData::getNamedResource ("_68_Super_Reverb_wav", size);
    ASSERT_NE (bytes, nullptr);
    TemporaryAudio file (bytes, (size_t) size);

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        Hosted builtIn (rate, 512, true), asFile (rate, 512, true);
        ASSERT_NE (builtIn.instance, nullptr);
        for (auto* host : { &builtIn, &asFile })
        {
            host->set ("Mix", 1.0f);
            host->set ("Drive", 0.0f); // the drive is not linear: the comparison is of the responses
        }
        builtIn.chooseResponse (20);
        asFile.playFile (file.path());

        const int length = (int) (rate * 3.0);
        const auto a = play (builtIn, 0, length, 512, {}, whiteNoise), b = play (asFile, 0, length, 512, {}, whiteNoise);
        // From a fifth of a second on: past the parameter's change from the response a new instance plays.
        const int from = (int) (rate * 0.2);
        const double gain = rms (b, from) / rms (a, from);
        EXPECT_LT (std::abs (20.0 * std::log10 (gain)), 1.5) << "the level jumps";
        double residual = 0.0, peak = 0.0;
        int worst = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = from; n < length; ++n)
            {
                const auto r = std::abs (b.getSample (ch, n) - gain * a.getSample (ch, n));
                if (r > residual)
                    worst = n;
                residual = std::max (residual, r);
                peak = std::max (peak, (double) std::abs (a.getSample (ch, n)));
            }
        EXPECT_LT (residual, 1.0e-3 * peak) << "at sample " << worst;
    }
}

/* Files of every accepted kind play, at about the bank's level (a tenfold louder or quieter
   file too), and a file longer than ten seconds plays its start. */
TEST (ResponseFile, EveryAcceptedKindPlaysAtTheBanksLevel)
{
    const struct
    {
        const char* what;
        int channels;
        double rate, seconds;
        int bits;
        bool flac;
        float level;
    } files[] = {
        { "mono, 44.1 kHz, 16 bits", 1, 44100.0, 2.0, 16, false, 0.3f },
        { "stereo, 96 kHz, 24 bits", 2, 96000.0, 2.0, 24, false, 0.03f },
        { "stereo, 48 kHz, float", 2, 48000.0, 2.0, 32, false, 0.9f },
        { "stereo FLAC, 48 kHz, 24 bits", 2, 48000.0, 2.0, 24, true, 0.3f },
        { "0.2 s", 2, 48000.0, 0.2, 24, false, 0.3f },
        { "true stereo, 44.1 kHz, 24 bits", 4, 44100.0, 2.0, 24, false, 0.3f },
        { "12 s", 2, 48000.0, 12.0, 24, false, 0.3f },
    };

    Hosted reference (48000.0, 512, true);
    ASSERT_NE (reference.instance, nullptr);
    reference.set ("Mix", 1.0f);
    const int length = 48000 * 2;
    const double bankLevel = rms (play (reference, 0, length, 512, {}, whiteNoise), 4800);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.what);
        TemporaryAudio file (noiseResponse (f.channels, f.rate, f.seconds, f.level), f.rate, f.bits, f.flac);
        Hosted host (48000.0, 512, true);
        host.set ("Mix", 1.0f);
        host.playFile (file.path());
        const auto out = play (host, 0, length, 512, {}, whiteNoise);
        // The wet level of white noise follows the response's energy, as shaped by "Decay" (which
        // shortens the bank's long tails more than these quick ones): within 8 dB, not 20.
        EXPECT_LT (std::abs (20.0 * std::log10 (rms (out, 4800) / bankLevel)), 8.0);

        const auto saved = host.state();
        ASSERT_NE (saved, nullptr);
        const auto* entry = saved->getChildByName (StateKeys::responseFile);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->getStringAttribute (StateKeys::fileName), file.path().getFileName());
        EXPECT_EQ (entry->getIntAttribute (StateKeys::filePlays), 1);
    }
}

/* The session keeps the file: its state played by a new instance, with the file gone, sounds
   exactly the same; a state whose audio is damaged plays its "SelectedIR". */
TEST (ResponseFile, AStateKeepsTheFileWhenTheFileIsGone)
{
    std::optional<juce::MemoryBlock> saved;
    juce::AudioBuffer<float> first;
    {
        TemporaryAudio file (noiseResponse (2, 44100.0, 5.0), 44100.0, 24);
        Hosted host (48000.0, 256, true);
        host.set ("Mix", 0.7f);
        host.playFile (file.path());
        saved = HostedState::read (*host.instance);
        first = play (host, 0, 48000 * 3, 256);
    }
    ASSERT_TRUE (saved.has_value());
    EXPECT_GT (saved->getSize(), 500000u) << "the audio travels in the state";

    Hosted reopened (48000.0, 256, true);
    HostedState::write (*reopened.instance, *saved);
    EXPECT_EQ (peakDifference (play (reopened, 0, 48000 * 3, 256), first, 0), 0.0);

    // Damaged: one byte of the audio's header changed.
    auto damaged = *saved;
    const int audioAt = Document::xmlPartBytes (damaged.getData(), (int) damaged.getSize()) + 8;
    static_cast<char*> (damaged.getData())[audioAt] ^= 0x55;
    Hosted fallback (48000.0, 256, true), plain (48000.0, 256, true);
    HostedState::write (*fallback.instance, damaged);
    plain.set ("Mix", 0.7f);
    plain.chooseResponse (juce::roundToInt (fallback.parameter ("Response").getValue() * (responseCount - 1)));
    EXPECT_EQ (fallback.state()->getChildByName (StateKeys::responseFile), nullptr);
    EXPECT_EQ (peakDifference (play (fallback, 0, 48000 * 3, 256), play (plain, 0, 48000 * 3, 256), 0), 0.0);
}

/* To a file and back to a built-in while audio plays: no silent block, no step larger than the
   signal's own, and once the old response has rung out, what an instance that always had the
   new one plays. */
TEST (ResponseFile, ChangesToAndFromAFileAreSeamless)
{
    TemporaryAudio file (noiseResponse (2, 48000.0, 3.0), 48000.0, 24);
    const double rate = 48000.0;
    const int block = 128;
    Hosted changed (rate, block, true), steady (rate, block, true), alwaysFile (rate, block, true), alwaysFive (rate, block, true);
    ASSERT_NE (changed.instance, nullptr);
    for (auto* host : { &changed, &steady, &alwaysFile, &alwaysFive })
        host->set ("Mix", 0.6f);
    alwaysFile.playFile (file.path());
    alwaysFive.chooseResponse (5);

    const int toFile = (int) (rate * 0.5), toBuiltIn = (int) (rate * 7.5), length = (int) (rate * 14.0);
    const auto withChanges = play (changed, 0, length, block, [&] (int at)
    {
        if (at <= toFile && at + block > toFile)
            changed.playFile (file.path());
        if (at <= toBuiltIn && at + block > toBuiltIn)
            changed.chooseResponse (5);
    });
    const auto without = play (steady, 0, length, block);
    for (int start = block * 2; start + block <= length; start += block)
        ASSERT_GT (withChanges.getMagnitude (start, block), 1.0e-2f) << "block at " << start;
    const int around = (int) (rate * 0.1);
    for (const int at : { toFile, toBuiltIn })
        EXPECT_LE (largestStep (withChanges, at - around, at + around), 1.5f * largestStep (without, at - around, at + around));

    const auto fileOnly = play (alwaysFile, 0, toBuiltIn, block);
    juce::AudioBuffer<float> fileStretch (2, toBuiltIn);
    for (int ch = 0; ch < 2; ++ch)
        fileStretch.copyFrom (ch, 0, withChanges, ch, 0, toBuiltIn);
    EXPECT_LT (peakDifference (fileStretch, fileOnly, toFile + (int) (rate * 6.0)), 1.0e-5);
    EXPECT_LT (peakDifference (withChanges, play (alwaysFive, 0, length, block), toBuiltIn + (int) (rate * 6.0)), 1.0e-5);

    // The built-in plays, the file stays in the state, silent.
    const auto saved = changed.state();
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName (StateKeys::responseFile), nullptr);
    EXPECT_EQ (saved->getChildByName (StateKeys::responseFile)->getIntAttribute (StateKeys::filePlays), 0);
    EXPECT_EQ (saved->getIntAttribute ("SelectedIR"), 5);
}

/* A true-stereo file's four paths, in the order capture tools write them (L→L, L→R, R→L, R→R):
   one whose cross paths are silent plays as the stereo file of its direct paths, and one whose
   direct paths are silent sends each input to the other side only. */
TEST (ResponseFile, TrueStereoSendsEachInputWhereItsPathsSay)
{
    const auto h = noiseResponse (1, 48000.0, 1.0);
    const auto file = [&h] (std::initializer_list<bool> paths)
    {
        juce::AudioBuffer<float> audio ((int) paths.size(), h.getNumSamples());
        int channel = 0;
        for (const bool on : paths)
        {
            audio.clear (channel, 0, h.getNumSamples());
            if (on)
                audio.copyFrom (channel, 0, h, 0, 0, h.getNumSamples());
            ++channel;
        }
        return audio;
    };
    TemporaryAudio stereo (file ({ true, true }), 48000.0, 24), direct (file ({ true, false, false, true }), 48000.0, 24),
        crossed (file ({ false, true, true, false }), 48000.0, 24);

    const auto leftOnly = [] (int channel, int n) { return channel == 0 ? whiteNoise (0, n) : 0.0f; };
    const auto rightOnly = [] (int channel, int n) { return channel == 1 ? whiteNoise (0, n) : 0.0f; };
    const auto playing = [] (const juce::File& path, const std::function<float (int, int)>& source)
    {
        Hosted host (48000.0, 256, true);
        host.set ("Mix", 1.0f);
        host.playFile (path);
        return play (host, 0, 48000 * 2, 256, {}, source);
    };

    const auto stereoOut = playing (stereo.path(), whiteNoise);
    EXPECT_GT (rms (stereoOut, 4800), 1.0e-3);
    EXPECT_LT (peakDifference (playing (direct.path(), whiteNoise), stereoOut, 0), 1.0e-6);
    // From half a second on, past "Mix"'s glide to fully wet (the dry input is on one side only).
    const int settled = 24000;
    const auto crossedOut = playing (crossed.path(), leftOnly), swapped = playing (stereo.path(), rightOnly);
    EXPECT_GT (swapped.getRMSLevel (1, settled, 24000), 1.0e-3f);
    EXPECT_LT (crossedOut.getRMSLevel (0, settled, 24000), 1.0e-5f) << "the left input reached the left output";
    double rightDifference = 0.0;
    for (int n = settled; n < crossedOut.getNumSamples(); ++n)
        rightDifference = std::max (rightDifference, (double) std::abs (crossedOut.getSample (1, n) - swapped.getSample (1, n)));
    EXPECT_LT (rightDifference, 1.0e-5); // −100 dB: what is left of the dry path at "Mix" 1
}

/* A file longer than the engines hold plays whole (up to its first 10 s): an echo 9 s into the
   response is heard 9 s after the sound that makes it, even after the input has fallen silent
   (the idle path waits for the later part too). */
TEST (ResponseFile, ALongFilePlaysPastTheEnginesLength)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> response (2, (int) (rate * 9.5));
    response.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        response.setSample (ch, 100, 0.5f);
        response.setSample (ch, (int) (rate * 9.0), 0.5f);
    }
    TemporaryAudio file (response, rate, 24);
    Hosted host (rate, 512, true);
    host.set ("Mix", 1.0f);
    host.set ("Decay", 1.0f);
    host.playFile (file.path());
    const auto out = play (host, 0, (int) (rate * 10.0), 512, {}, [] (int, int n) { return n < 64 ? 0.5f : 0.0f; });

    const auto peakAround = [&] (double seconds)
    {
        const int from = (int) ((seconds - 0.05) * rate), to = (int) ((seconds + 0.05) * rate);
        float peak = 0.0f;
        for (int n = from; n < to; ++n)
            peak = std::max (peak, std::abs (out.getSample (0, n)));
        return peak;
    };
    EXPECT_GT (peakAround (0.0 + 0.05), 1.0e-3f) << "the first click";
    EXPECT_GT (peakAround (9.0), 0.1f * peakAround (0.05)) << "the echo past the engines' length (\"Decay\" shapes it)";
    EXPECT_LT (peakAround (6.0), 1.0e-4f) << "nothing between";
}
