// libFuzzer target: arbitrary bytes as a player's impulse response, three ways in: as a file
// chosen from disk, as the audio a state carries beside its XML, and as kept audio decoded for
// the loader. Each must end in a response or a refusal, never a crash, a hang or a runaway
// allocation, and a state carrying them must still process and save.

#include "FuzzSupport.h"
#include "ScratchFile.h"
#include "engine/ResponseFile.h"
#include "state/Document.h"
#include "state/StateKeys.h"

namespace
{
constexpr char fileName[] = "response.wav";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    ResponseFiles::decode (bytes);

    const auto& file = scratchFile<fileName>();
    file.replaceWithData (data, size);
    ResponseFiles::load (file);

    auto& p = FuzzSupport::processor();
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto withAudio = Document::editHostState (state, [] (juce::XmlElement& xml)
    {
        xml.deleteAllChildElementsWithTagName (StateKeys::responseFile.toString());
        auto* entry = xml.createNewChildElement (StateKeys::responseFile);
        entry->setAttribute (StateKeys::fileName, "fuzz.wav");
        entry->setAttribute (StateKeys::filePlays, 1);
    }, &bytes);
    if (withAudio)
        p.setStateInformation (withAudio->getData(), (int) withAudio->getSize());
    FuzzSupport::processOneBlock (p);
    FuzzSupport::checkSavedState (p);
    return 0;
}
