// The VST3 entry point: JUCE's own factory, with its controller's parameter list completed.
//
// JUCE 7's VST3 wrapper never sets ParameterInfo::kIsList, so a choice reaches hosts as a stepped
// continuous parameter and Ardour interpolates its automation: two points on a "Response" lane
// sweep through every response in between. Its `GetPluginFactory` is compiled under another name
// (CMakeLists.txt); the one exported here hands hosts a factory that forwards everything to
// JUCE's, except that the controller it creates answers getParameterInfo with the list flag set
// on the plug-in's choices. Everything else, the controller's other interfaces included, is
// JUCE's own object.
//
// JUCE's controller also answers a host's setComponentState by asking the host, from inside
// that call, to re-read every parameter (restartComponent with kParamValuesChanged). Ardour 7
// stops responding when asked from inside the call (loading any VST3 preset file hung it), yet
// it needs the request: it keeps its own copy of the values, saves that copy with the session
// and sets it again on reopening, so without it a loaded preset came back as the values from
// before it. For Ardour alone the request is passed on once the call has returned, from JUCE's
// message thread, as JUCE makes its other requests; every other host gets it as JUCE makes it
// (a host built on JUCE defers a request from another thread to a moment when the instance may
// already be gone).

#include <juce_events/juce_events.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <string_view>

/** JUCE's own factory function, renamed. */
extern "C" Steinberg::IPluginFactory* PLUGIN_API juce_GetPluginFactory();

namespace
{
using namespace Steinberg;

/** The titles of the parameters hosts should offer as lists of named steps. */
constexpr std::u16string_view listedTitles[] = { u"Response" };

bool isListed (const Vst::ParameterInfo& info)
{
    if (info.stepCount <= 0)
        return false;
    const std::u16string_view title (reinterpret_cast<const char16_t*> (info.title));
    for (auto listed : listedTitles)
        if (title == listed)
            return true;
    return false;
}

/** Plain reference counting for the objects below. */
class Counted
{
protected:
    uint32 retain() { return ++count; }
    template <typename Self>
    uint32 releaseAndDelete (Self* self)
    {
        const auto left = --count;
        if (left == 0)
            delete self;
        return left;
    }

private:
    std::atomic<uint32> count { 1 };
};

/** The host's component handler as JUCE's controller sees it: the same handler, except that a
    request to re-read the parameters made while the host is setting the component state is
    dropped (every other request, and every other interface, is the host's). */
class StateAwareHandler final : public Vst::IComponentHandler, Counted
{
public:
    StateAwareHandler (Vst::IComponentHandler* hostHandler, const std::atomic<bool>& settingState, bool deferDuringState)
        : host (hostHandler), hostIsSettingState (settingState), deferWhileSettingState (deferDuringState)
    {
        host->addRef();
    }

    ~StateAwareHandler() { host->release(); }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        return host->queryInterface (wanted, obj);
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override { return releaseAndDelete (this); }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return host->beginEdit (id); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override { return host->performEdit (id, value); }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return host->endEdit (id); }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (deferWhileSettingState && hostIsSettingState.load() && (flags & Vst::kParamValuesChanged) != 0)
        {
            flags &= ~Vst::kParamValuesChanged;
            addRef();
            if (! juce::MessageManager::callAsync ([this]
                {
                    host->restartComponent (Vst::kParamValuesChanged);
                    release();
                }))
                release();
        }
        return flags == 0 ? kResultOk : host->restartComponent (flags);
    }

private:
    Vst::IComponentHandler* host;
    const std::atomic<bool>& hostIsSettingState;
    const bool deferWhileSettingState;
};

/** JUCE's controller seen through IEditController and IEditController2, with the list flag
    added; every other interface the host asks for is JUCE's object's own. */
class ListingController final : public Vst::IEditController, public Vst::IEditController2, Counted
{
public:
    explicit ListingController (Vst::IEditController* juceController) : inner (juceController)
    {
        if (inner->queryInterface (Vst::IEditController2::iid, reinterpret_cast<void**> (&inner2)) != kResultOk)
            inner2 = nullptr;
    }

    ~ListingController()
    {
        if (handler != nullptr)
            handler->release();
        if (inner2 != nullptr)
            inner2->release();
        inner->release();
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, IPluginBase::iid)
            || FUnknownPrivate::iidEqual (wanted, Vst::IEditController::iid))
        {
            addRef();
            *obj = static_cast<Vst::IEditController*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (wanted, Vst::IEditController2::iid))
        {
            if (inner2 == nullptr)
            {
                *obj = nullptr;
                return kNoInterface;
            }
            addRef();
            *obj = static_cast<Vst::IEditController2*> (this);
            return kResultOk;
        }
        return inner->queryInterface (wanted, obj);
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override { return releaseAndDelete (this); }

    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        hostIsArdour = isArdour (context);
        return inner->initialize (context);
    }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }

    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        const auto result = inner->getParameterInfo (index, info);
        if (result == kResultOk && isListed (info))
            info.flags |= Vst::ParameterInfo::kIsList;
        return result;
    }

    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        settingState = true;
        const auto result = inner->setComponentState (state);
        settingState = false;
        return result;
    }
    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        return inner->getParamStringByValue (id, value, text);
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        return inner->getParamValueByString (id, text, value);
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->normalizedParamToPlain (id, value);
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->plainParamToNormalized (id, value);
    }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return inner->getParamNormalized (id); }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return inner->setParamNormalized (id, value);
    }
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* hostHandler) override
    {
        auto* previous = handler;
        handler = hostHandler != nullptr ? new StateAwareHandler (hostHandler, settingState, hostIsArdour) : nullptr;
        const auto result = inner->setComponentHandler (handler);
        if (previous != nullptr)
            previous->release();
        return result;
    }
    IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

    tresult PLUGIN_API setKnobMode (Vst::KnobMode mode) override { return inner2->setKnobMode (mode); }
    tresult PLUGIN_API openHelp (TBool onlyCheck) override { return inner2->openHelp (onlyCheck); }
    tresult PLUGIN_API openAboutBox (TBool onlyCheck) override { return inner2->openAboutBox (onlyCheck); }

private:
    Vst::IEditController* inner;
    Vst::IEditController2* inner2 = nullptr;
    StateAwareHandler* handler = nullptr;
    std::atomic<bool> settingState { false };
    /** Set from the host's name as it initialises us. */
    bool hostIsArdour = false;

    /** True if the host application that `context` names calls itself Ardour. */
    static bool isArdour (FUnknown* context)
    {
        Vst::IHostApplication* application = nullptr;
        if (context == nullptr || context->queryInterface (Vst::IHostApplication::iid, reinterpret_cast<void**> (&application)) != kResultOk
            || application == nullptr)
            return false;
        Vst::String128 name {};
        const bool named = application->getName (name) == kResultOk;
        application->release();
        constexpr char16_t ardour[] = u"Ardour";
        for (std::size_t i = 0; named && i < std::size (ardour) - 1; ++i)
            if ((char16_t) name[i] != ardour[i])
                return false;
        return named;
    }
};

/** JUCE's factory, creating its controllers as ListingControllers. Counted like JUCE's own: the
    module hands out one while any host holds it, and the last release frees both. */
class ListingFactory final : public IPluginFactory3, Counted
{
public:
    explicit ListingFactory (IPluginFactory* juceFactory) : inner (juceFactory)
    {
        if (inner->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&inner2)) != kResultOk)
            inner2 = nullptr;
        if (inner->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&inner3)) != kResultOk)
            inner3 = nullptr;
    }

    ~ListingFactory()
    {
        for (FUnknown* reference : { static_cast<FUnknown*> (inner3), static_cast<FUnknown*> (inner2), static_cast<FUnknown*> (inner) })
            if (reference != nullptr)
                reference->release();
    }

    /** The factory hosts hold, made when none is held. */
    static ListingFactory* get()
    {
        if (current != nullptr)
        {
            current->addRef();
            return current;
        }
        auto* juceFactory = juce_GetPluginFactory();
        if (juceFactory == nullptr)
            return nullptr;
        current = new ListingFactory (juceFactory);
        return current;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        const bool ours = FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, IPluginFactory::iid)
                          || (inner2 != nullptr && FUnknownPrivate::iidEqual (wanted, IPluginFactory2::iid))
                          || (inner3 != nullptr && FUnknownPrivate::iidEqual (wanted, IPluginFactory3::iid));
        if (! ours)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        *obj = static_cast<IPluginFactory3*> (this);
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override
    {
        const auto left = releaseAndDelete (this);
        if (left == 0)
            current = nullptr;
        return left;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString wanted, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (! isController (cid))
            return inner->createInstance (cid, wanted, obj);

        Vst::IEditController* controller = nullptr;
        const auto created = inner->createInstance (cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
        if (created != kResultOk || controller == nullptr)
            return created != kResultOk ? created : kResultFalse;
        auto* listing = new ListingController (controller);
        const auto result = listing->queryInterface (wanted, obj);
        listing->release();
        return result;
    }

private:
    /** Whether `cid` names the factory's edit-controller class. */
    bool isController (FIDString cid)
    {
        if (cid == nullptr)
            return false;
        for (int32 index = 0; index < inner->countClasses(); ++index)
        {
            PClassInfo info {};
            if (inner->getClassInfo (index, &info) == kResultOk && std::memcmp (info.cid, cid, sizeof (TUID)) == 0)
                return std::strcmp (info.category, kVstComponentControllerClass) == 0;
        }
        return false;
    }

    IPluginFactory* inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
    inline static ListingFactory* current = nullptr;
};
} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return ListingFactory::get();
}
