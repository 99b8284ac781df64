#pragma once

#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** Drives an AudioPluginAudioProcessor the way a host does, for the chain's tests. */
struct ProcessorHarness
{
    std::unique_ptr<AudioPluginAudioProcessor> processor = std::make_unique<AudioPluginAudioProcessor>();

    AudioPluginAudioProcessor* operator->() { return processor.get(); }

    /** Prepares at a rate with the given number of channels on both buses. */
    void prepare (double sampleRate, int channels = 2, int blockSize = 512)
    {
        processor->setPlayConfigDetails (channels, channels, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    /** Sets a parameter in its own units, as a host's automation would. */
    void set (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Processes `audio` in place in blocks of `blockSize`. */
    void process (juce::AudioBuffer<float>& audio, int blockSize = 512)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int count = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
            processor->processBlock (view, midi);
        }
    }

    /** Renders `length` samples of a signal given per sample and channel. */
    juce::AudioBuffer<float> render (int length, const std::function<float (int, int)>& signal, int channels = 2,
                                     int blockSize = 512)
    {
        juce::AudioBuffer<float> audio (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < length; ++n)
                audio.setSample (ch, n, signal (ch, n));
        process (audio, blockSize);
        return audio;
    }

    /** Loads the bank's response at `index`. */
    void load (int index) { processor->load_ir2 (processor->impulseResponses.at ((size_t) index)); }
};

/** A stereo response as the bank stores it (24-bit WAV), built in memory for the tests. */
struct SyntheticResponse
{
    juce::MemoryBlock bytes;

    SyntheticResponse (const juce::AudioBuffer<float>& response, double sampleRate = 44100.0)
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), sampleRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }

    RawData raw() const { return RawData (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()); }
};
