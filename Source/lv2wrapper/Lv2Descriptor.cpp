// The LV2 entry point: JUCE's own descriptor, with its state interface guarded.
//
// JUCE's LV2 wrapper decodes the host's state text (MemoryBlock's base64, "<size>.<chars>")
// before the plug-in is called, trusting the size: a state or preset with a negative size
// aborts the host, and a huge one allocates gigabytes. Its `lv2_descriptor` is compiled under
// another name (CMakeLists.txt); the one exported here hands hosts a copy of it whose state
// interface looks at the text first. A restore whose state text is not exactly what JUCE's
// encoder writes for a state the plug-in could take gets nothing from the host's store: JUCE
// then changes nothing, and the host hears LV2_STATE_ERR_UNKNOWN. Everything else, the
// instance included, is JUCE's (its editor reaches the instance through instance-access).
//
// Both descriptors also tell Lv2MessageLoop when instances and windows come and go, so that an
// idle instance's messages are run by a thread that sleeps (Lv2MessageLoop.h says why).

#include "Lv2MessageLoop.h"
#include "Lv2StateText.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

/** JUCE's own descriptor functions, renamed. */
extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& juceDescriptor() { return *juce_lv2_descriptor (0); }

const LV2_State_Interface& juceState()
{
    return *static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
}

/** What an instance's host calls the wrapper's state property and the string type. A restore is
    handed no URID map, so each instance's are mapped when it is made. */
struct StateKeys
{
    LV2_URID state = 0, string = 0;
};

std::mutex keysLock;
std::map<LV2_Handle, StateKeys> keysByInstance;

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);
    if (map == nullptr)
        return nullptr; // JUCE refuses such a host as well

    auto* instance = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, features);
    if (instance != nullptr)
    {
        const auto stateKey = std::string (juceDescriptor().URI) + ":StateString";
        const StateKeys keys { map->map (map->handle, stateKey.c_str()), map->map (map->handle, LV2_ATOM__String) };
        {
            const std::lock_guard<std::mutex> lock (keysLock);
            keysByInstance[instance] = keys;
        }
        Lv2MessageLoop::instanceMade();
    }
    return instance;
}

void cleanup (LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> lock (keysLock);
        keysByInstance.erase (instance);
    }
    Lv2MessageLoop::instanceEnding();
    juceDescriptor().cleanup (instance);
    Lv2MessageLoop::instanceEnded();
}

const LV2UI_Descriptor& juceUiDescriptor() { return *juce_lv2ui_descriptor (0); }

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    Lv2MessageLoop::windowOpening();
    auto* ui = juceUiDescriptor().instantiate (&juceUiDescriptor(), pluginUri, bundlePath, write, controller, widget, features);
    if (ui == nullptr)
        Lv2MessageLoop::windowClosed();
    return ui;
}

void cleanupUi (LV2UI_Handle ui)
{
    juceUiDescriptor().cleanup (ui);
    Lv2MessageLoop::windowClosed();
}

/** The host's store as JUCE's restore sees it: the state text only when it is well formed. */
struct CheckedStore
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    StateKeys keys;
    bool refused = false;
};

const void* retrieveChecked (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& store = *static_cast<CheckedStore*> (handle);
    const void* value = store.retrieve (store.handle, key, size, type, flags);
    if (value != nullptr && key == store.keys.state && *type == store.keys.string
        && ! Lv2StateText::isWellFormed (static_cast<const char*> (value), *size))
    {
        store.refused = true;
        return nullptr;
    }
    return value;
}

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                          uint32_t flags, const LV2_Feature* const* features)
{
    CheckedStore store { retrieve, handle, {} };
    {
        const std::lock_guard<std::mutex> lock (keysLock);
        const auto found = keysByInstance.find (instance);
        if (found == keysByInstance.end())
            return LV2_STATE_ERR_UNKNOWN;
        store.keys = found->second;
    }
    const auto status = juceState().restore (instance, retrieveChecked, &store, flags, features);
    return store.refused ? LV2_STATE_ERR_UNKNOWN : status;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { juceState().save, restore };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : juceDescriptor().extension_data (uri);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor = []
    {
        auto guarded = juceDescriptor();
        guarded.instantiate = instantiate;
        guarded.cleanup = cleanup;
        guarded.extension_data = extensionData;
        return guarded;
    }();
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2UI_Descriptor descriptor = []
    {
        auto counted = juceUiDescriptor();
        counted.instantiate = instantiateUi;
        counted.cleanup = cleanupUi;
        return counted;
    }();
    return &descriptor;
}
